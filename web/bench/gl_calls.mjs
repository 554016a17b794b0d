// WebGL calls per frame of the page in a stage, by kind: every call crosses from wasm into
// JavaScript and is encoded for the GPU process, so their count is what a phone's main thread
// pays for drawing. Debian's chromium, headless, a phone's viewport (as web/bench/page_bench.mjs),
// the autopilot on a fixed seed with fixed 1/60 s frames; the context's methods are wrapped with
// counters before the page starts, then counted over --seconds of the stage.
//   node web/bench/gl_calls.mjs [--builds NAME=DIR,...] [--scene NAME] [--seed N] [--seconds S]
//        [--query EXTRA]
// Prints, per build, the calls a frame in total and by method (most first), side by side.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { serve } from '../serve.mjs';
import { PHONE, QUIET, ROOT, launchChromium, parseOptions, sleep, stagePlayed } from './chromium.mjs';

function options() {
  return parseOptions({ builds: `new=${join(ROOT, 'build/web')}`, scene: 'ChallengeSingle2', seed: 1, seconds: 3,
                        query: '&frame-dt=0.0166667' });
}

// Runs in the page before its scripts: every WebGL2 method counts its calls while counting is on.
function hook() {
  const counts = Object.create(null);
  let on = false;
  const wrap = (target, from) => {
    for (const name of Object.getOwnPropertyNames(from)) {
      const d = Object.getOwnPropertyDescriptor(from, name);
      if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
      const f = d.value;
      target[name] = function (...args) {
        if (on) counts[name] = (counts[name] || 0) + 1;
        return f.apply(this, args);
      };
    }
  };
  const proto = WebGL2RenderingContext.prototype;
  wrap(proto, proto);
  // Extensions' calls (multi-draw) count too: their objects get counting methods of their own.
  const getExtension = proto.getExtension;
  proto.getExtension = function (name) {
    const ext = getExtension.call(this, name);
    if (ext && !ext.__counted) {
      wrap(ext, Object.getPrototypeOf(ext));
      ext.__counted = true;
    }
    return ext;
  };
  window.__glCalls = {
    start() { for (const k in counts) delete counts[k]; on = true; },
    stop() { on = false; return { ...counts }; },
  };
}

async function count(browser, url, o) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setViewport(PHONE);
    await page.evaluateOnNewDocument(hook);
    await page.goto(url);
    await stagePlayed(page, 4.5, 180000);
    const before = await page.evaluate(() => { window.__glCalls.start(); return window.ragbrawl.stats().frames; });
    await sleep(o.seconds * 1000);
    const [calls, after] = await page.evaluate(() => [window.__glCalls.stop(), window.ragbrawl.stats().frames]);
    return { frames: after - before, calls };
  } finally {
    await context.close();
  }
}

async function main() {
  const o = options();
  const builds = o.builds.split(',').map((item) => {
    const eq = item.indexOf('=');
    if (eq <= 0) throw new Error(`--builds: NAME=DIR, not ${item}`);
    return [item.slice(0, eq), resolve(item.slice(eq + 1))];
  });
  for (const [, dir] of builds) if (!existsSync(join(dir, 'index.html'))) throw new Error(`${dir} has no built page`);
  const servers = await Promise.all(builds.map(([, dir]) => serve(dir)));
  const chromium = await launchChromium(QUIET);
  const results = [];
  try {
    for (let i = 0; i < builds.length; ++i) {
      const url = `http://127.0.0.1:${servers[i].address().port}/?scene=${o.scene}&autopilot&seed=${o.seed}${o.query}`;
      results.push(await count(chromium.browser, url, o));
    }
  } finally {
    await chromium.close();
    for (const s of servers) s.close();
  }
  const perFrame = results.map((r) => Object.fromEntries(Object.entries(r.calls).map(([k, v]) => [k, v / Math.max(r.frames, 1)])));
  const names = [...new Set(perFrame.flatMap((p) => Object.keys(p)))]
    .sort((a, b) => Math.max(...perFrame.map((p) => p[b] || 0)) - Math.max(...perFrame.map((p) => p[a] || 0)));
  const cell = (v) => (v || 0).toFixed(1).padStart(9);
  console.log(`WebGL calls a frame: ${o.scene}, seed ${o.seed}, ${results.map((r, i) => `${builds[i][0]} ${r.frames} frames`).join(', ')}`);
  console.log(`${''.padEnd(28)}${builds.map(([n]) => n.padStart(9)).join('')}`);
  console.log(`${'all'.padEnd(28)}${perFrame.map((p) => cell(Object.values(p).reduce((s, v) => s + v, 0))).join('')}`);
  for (const name of names) console.log(`${name.padEnd(28)}${perFrame.map((p) => cell(p[name])).join('')}`);
}

main().catch((e) => {
  console.error(`gl calls: ${e.message}`);
  process.exit(1);
});
