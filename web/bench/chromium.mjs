// What the page's benchmarks share: their --key value options, and Debian's chromium, headless,
// on a software GPU, with a phone's viewport (844x390 at 3 pixels a point, touch).
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// puppeteer-core as pinned for the browser test (scripts/web test installs it).
const puppeteer = createRequire(join(ROOT, 'web/test/package.json'))('puppeteer-core');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
export const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isLandscape: true, isMobile: true, hasTouch: true };
// Keeps the browser's own background work out of the measured frames.
export const QUIET = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                      '--disable-quic', '--disable-dev-shm-usage'];
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The command line's --key value pairs over `defaults`: a number's key takes a number, the keys in
// `lists` take comma-separated numbers; any other key is refused.
export function parseOptions(defaults, lists = []) {
  const o = { ...defaults };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, ''), value = argv[i + 1];
    if (!(key in o) || value === undefined) throw new Error(`unknown or incomplete option ${argv[i]}`);
    o[key] = lists.includes(key) ? value.split(',').map(Number) : typeof o[key] === 'number' ? Number(value) : value;
  }
  return o;
}

// A browser with a profile of its own; close() ends it and removes the profile.
export async function launchChromium(extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'ragbrawl-bench-'));
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio', `--user-data-dir=${profile}`,
                ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, protocolTimeout: 600000 });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Polls fn(arg) in the page until it gives something true, which it returns.
export async function until(page, what, fn, arg, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

// The stage has played `seconds` since its scene loaded.
export function stagePlayed(page, seconds, timeoutMs) {
  return until(page, 'the stage to start', (s) => {
    const r = window.ragbrawl && window.ragbrawl.state.firstFrameMs >= 0 && window.ragbrawl.report();
    if (!r) return false;
    const loads = r.events.filter((e) => e.type === 'sceneLoad');
    return loads.length && r.simSeconds - loads[loads.length - 1].time > s;
  }, seconds, timeoutMs);
}
