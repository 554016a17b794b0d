// The page in Debian's chromium (headless, software WebGL2), driven by puppeteer-core.
//   phone in landscape: load, tap 随机挑战, wait for the stage, steer with the on-screen joystick
//     (the trunk must travel) while a second finger presses 出拳 (a swing must show), screenshot
//     into build/web-test/, then a reload must bring the stored settings back from IndexedDB.
//   phone in portrait: the game stands still under "请横屏" and ignores a tap; turned to
//     landscape it goes on, and the same play follows.
//   Any console error or uncaught exception fails a case.
//   desktop: the mouse picks the stage, the keyboard walks and strikes.
//   quality: each of 画质 高 / 中 / 低, picked in the settings, draws a stage without a GL error.
//   autopilot: a whole game in the page ends back in the lobby with the desktop build's scene
//     sequence for the same seed.
// Prints figures (first frame, frame rate, memory) and ends with "web: N passed, M failed".
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const PAGE_DIR = join(ROOT, 'build/web');
const SHOTS = join(ROOT, 'build/web-test');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SEED = 3;
const MOBILE_UA =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36';
const STAGES = ['ChallengeSingle1', 'ChallengeSingle2'];

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Polls fn in the page until it returns something truthy; `what` names it when time runs out.
async function until(page, what, fn, arg, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

const report = (page) => page.evaluate(() => window.ragbrawl.report());
const player = (r) => r.fighters.find((f) => !f.ai);

// Simulated seconds since the current scene was loaded.
function secondsInScene(r) {
  const loads = r.events.filter((e) => e.type === 'sceneLoad');
  return loads.length ? r.simSeconds - loads[loads.length - 1].time : r.simSeconds;
}

// Waits for a stage with the player's fighter, and for its start sequence to let everyone move.
async function stageStarted(page) {
  const stage = await until(page, 'a stage', (stages) => {
    const r = window.ragbrawl.report();
    return stages.includes(r.scene) && r.fighters.some((f) => !f.ai) ? r.scene : null;
  }, STAGES, 120000);
  // The start sequence holds everyone for four seconds.
  await until(page, 'the countdown', () => {
    const r = window.ragbrawl.report();
    const loads = r.events.filter((e) => e.type === 'sceneLoad');
    return r.simSeconds - loads[loads.length - 1].time > 4.5;
  }, null, 120000);
  return stage;
}

const travelled = (was) => window.ragbrawl.report().fighters.find((f) => !f.ai).bodyTravel > was + 1.0;
const swung = (was) => window.ragbrawl.report().fighters.find((f) => !f.ai).swings > was;

// Lines of the game's own log that say the browser let it down: a shader, a GL call, a clip, a file.
const TROUBLE = /does not (compile|link)|GL error|incomplete|cannot (decode|open|play|make)|not written|not read/;
async function logTrouble(page, problems) {
  const r = await report(page);
  for (const line of r ? r.log : []) if (TROUBLE.test(line)) problems.push(`game log: ${line}`);
}

async function centreOf(page, what) {
  const box = await until(page, `"${what}" on screen`, (w) => window.ragbrawl.find(w), what, 30000);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

// Average frame figures over a few seconds.
async function frameFigures(page, ms = 3000) {
  await sleep(ms);
  return page.evaluate(() => window.ragbrawl.stats());
}

function describe(stats) {
  const mb = (b) => (b / 1048576).toFixed(1);
  return `${stats.fps.toFixed(1)} fps (${stats.gapMs.toFixed(0)} ms a frame, ${stats.busyMs.toFixed(0)} ms of it in the game), ` +
    `wasm heap ${mb(stats.heapUsedBytes)} MB used of ${mb(stats.heapBytes)} MB, ` +
    `JS heap ${stats.jsHeapBytes ? mb(stats.jsHeapBytes) : '?'} MB`;
}

class Touches {
  constructor(cdp) {
    this.cdp = cdp;
    this.points = new Map();
  }
  async send(type) {
    const touchPoints = [...this.points.entries()].map(([id, p]) => ({ x: p.x, y: p.y, id, radiusX: 8, radiusY: 8, force: 1 }));
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async down(id, p) {
    this.points.set(id, p);
    await this.send('touchStart');
  }
  async move(id, p) {
    this.points.set(id, p);
    await this.send('touchMove');
  }
  async up(id) {
    this.points.delete(id);
    await this.send('touchEnd');
  }
}

async function openPage(browser, query, viewport, touch) {
  const context = await browser.createBrowserContext();  // its own IndexedDB
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    const text = m.text();
    if (m.type() === 'error' || (m.type() === 'warning' && /WebGL|GL_|shader/i.test(text))) problems.push(`console ${m.type()}: ${text}`);
  });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.emulate({ viewport: { ...viewport, isMobile: touch, hasTouch: touch }, userAgent: touch ? MOBILE_UA : undefined });
  const started = Date.now();
  await page.goto(`${baseUrl}/${query}`);
  await until(page, 'the first frame', () => window.ragbrawl && window.ragbrawl.state.firstFrameMs >= 0, null, 60000);
  const firstFrameMs = await page.evaluate(() => window.ragbrawl.state.firstFrameMs);
  return { context, page, problems, firstFrameMs, wallToFirstFrame: Date.now() - started };
}

// On a phone in landscape: tap 随机挑战, steer with one thumb while the other strikes, then
// reload and find the stored settings again. Leaves a screenshot named `shotName`.
async function playByTouch(page, name, shotName, problems) {
  const lobby = await frameFigures(page);
  console.log(`${name}: lobby ${describe(lobby)}`);
  const touches = new Touches(await page.createCDPSession());

  const audio = () => window.Module.SDL2 && window.Module.SDL2.audioContext && window.Module.SDL2.audioContext.state;
  const random = await centreOf(page, '随机挑战');
  await touches.down(0, random);
  await sleep(150);
  await touches.up(0);
  // Sound plays after the first touch (headless chromium may allow it before, too).
  await until(page, 'sound after the first touch', (fn) => new Function(`return (${fn})()`)() === 'running',
              audio.toString(), 10000);
  const stage = await stageStarted(page);

  const before = player(await report(page));
  const stick = await centreOf(page, 'Joystick');
  const reach = Math.min(stick.box.width, stick.box.height) * 0.4;
  await touches.down(1, stick);
  for (let i = 1; i <= 5; ++i) {
    await touches.move(1, { x: stick.x + (reach * i) / 5, y: stick.y - (reach * i) / 10 });
    await sleep(40);
  }
  // Steering with one thumb while the other strikes.
  const attack = await centreOf(page, '出拳');
  const stageFigures = frameFigures(page, 2500);
  await until(page, 'the trunk to travel', travelled, before.bodyTravel, 120000);
  await touches.down(2, attack);
  await sleep(200);
  await touches.up(2);
  await until(page, 'a swing', swung, before.swings, 60000);
  const inStage = await stageFigures;
  await touches.up(1);
  const after = player(await report(page));
  console.log(`${name}: ${stage} ${describe(inStage)}`);
  console.log(`${name}: the player's trunk travelled ${(after.bodyTravel - before.bodyTravel).toFixed(2)} m, ` +
              `swings ${before.swings} -> ${after.swings}`);
  await screenshot(page, name, shotName);

  await logTrouble(page, problems);  // the reload starts a new log
  // The stage button stored the stage; after a reload the settings come back from IndexedDB.
  const stored = (await report(page)).settings;
  await page.reload();
  await until(page, 'the first frame after a reload', () => window.ragbrawl.state.firstFrameMs >= 0, null, 60000);
  const reloaded = (await report(page)).settings;
  if (JSON.stringify(reloaded) !== JSON.stringify(stored) || !JSON.stringify(stored).includes(stage))
    problems.push(`settings after a reload ${JSON.stringify(reloaded)}, before ${JSON.stringify(stored)}`);
}

async function screenshot(page, name, shotName) {
  mkdirSync(SHOTS, { recursive: true });
  const shot = join(SHOTS, `${shotName}.png`);
  await page.screenshot({ path: shot });
  console.log(`${name}: screenshot ${shot}`);
}

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3 };

async function landscapeCase(browser) {
  const { context, page, problems, firstFrameMs } = await openPage(browser, '', { ...PHONE, isLandscape: true }, true);
  try {
    console.log(`landscape: first frame ${firstFrameMs.toFixed(0)} ms after the page started loading`);
    await playByTouch(page, 'landscape', 'landscape', problems);
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

// Held upright, the game stands still under "请横屏" and takes no touch; turned, it plays.
async function portraitCase(browser) {
  const upright = { width: PHONE.height, height: PHONE.width, deviceScaleFactor: PHONE.deviceScaleFactor, isLandscape: false };
  const { context, page, problems, firstFrameMs } = await openPage(browser, '', upright, true);
  try {
    console.log(`portrait: first frame ${firstFrameMs.toFixed(0)} ms after the page started loading`);
    const touches = new Touches(await page.createCDPSession());
    await touches.down(0, { x: upright.width / 2, y: upright.height / 2 });
    await sleep(150);
    await touches.up(0);
    const held = await frameFigures(page, 2000);
    const r = await report(page);
    if (r.simSeconds !== 0 || r.frames !== 0 || r.scene !== 'GameLobbySingle')
      problems.push(`upright, the game ran: ${r.frames} frames, ${r.simSeconds} s, scene ${r.scene}`);
    console.log(`portrait: upright "请横屏" ${describe(held)}`);
    await screenshot(page, 'portrait', 'portrait');
    await page.setViewport({ ...PHONE, isLandscape: true, isMobile: true, hasTouch: true });
    await until(page, 'the game to go on once turned', () => window.ragbrawl.report().frames > 0, null, 60000);
    await playByTouch(page, 'portrait, turned', 'portrait-turned', problems);
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

// A desktop browser: the mouse picks the stage, the keyboard walks (D) and strikes (J).
async function keyboardCase(browser) {
  const { context, page, problems } = await openPage(browser, '', { width: 1280, height: 720, deviceScaleFactor: 1 }, false);
  try {
    const random = await centreOf(page, '随机挑战');
    await page.mouse.click(random.x, random.y, { delay: 120 });
    const stage = await stageStarted(page);
    const before = player(await report(page));
    await page.keyboard.down('KeyD');
    await until(page, 'the trunk to travel', travelled, before.bodyTravel, 120000);
    await page.keyboard.down('KeyJ');
    await sleep(200);
    await page.keyboard.up('KeyJ');
    await until(page, 'a swing', swung, before.swings, 60000);
    await page.keyboard.up('KeyD');
    const after = player(await report(page));
    console.log(`keyboard: ${stage}, the trunk travelled ${(after.bodyTravel - before.bodyTravel).toFixed(2)} m, ` +
                `swings ${before.swings} -> ${after.swings}`);
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

// The three quality levels, each picked in the settings (高 after a full turn, so that it is the
// player's own and slow frames leave it): each draws a stage without a GL error.
async function qualityCase(browser) {
  const problems = [];
  for (const [clicks, level] of [[1, '中'], [2, '低'], [3, '高']]) {
    const opened = await openPage(browser, '', { width: 844, height: 390, deviceScaleFactor: 1 }, false);
    const { context, page } = opened;
    try {
      // Clicks a UI element once it stands still (the settings panel slides in and out).
      const click = async (what) => {
        let at = await centreOf(page, what);
        for (let i = 0; i < 40; ++i) {
          await sleep(250);
          const now = await centreOf(page, what);
          const still = Math.abs(now.x - at.x) < 0.5 && Math.abs(now.y - at.y) < 0.5;
          at = now;
          if (still) break;
        }
        await page.mouse.click(at.x, at.y, { delay: 80 });
        await sleep(300);
      };
      await click('Settings');
      for (let i = 0; i < clicks; ++i) await click('Quality');
      await click('SettingsClose');
      const stored = (await report(page)).settings;
      if (stored.Quality !== clicks % 3 || stored.QualityChosen !== 1)
        problems.push(`${level}: settings ${JSON.stringify(stored)}`);
      await click('随机挑战');
      const stage = await stageStarted(page);
      const figures = await frameFigures(page, 1500);
      if (!(figures.budget && figures.budget.drawCalls > 0)) problems.push(`${level}: nothing drawn`);
      console.log(`quality ${level}: ${stage}, ${figures.budget.drawCalls.toFixed(0)} draw calls, ` +
                  `${figures.busyMs.toFixed(1)} ms a frame in the game`);
      await screenshot(page, `quality ${level}`, `quality-${clicks % 3}`);
      await logTrouble(page, opened.problems);
      problems.push(...opened.problems);
    } finally {
      await context.close();
    }
  }
  return problems;
}

function desktopScenes() {
  const candidates = [process.env.RAGBRAWL_DESKTOP, join(ROOT, 'build/release/ragbrawl'), join(ROOT, 'build/test/ragbrawl')];
  const bin = candidates.find((c) => c && existsSync(c));
  if (!bin) throw new Error('no desktop build to compare with (set RAGBRAWL_DESKTOP)');
  const dataDir = mkdtempSync(join(tmpdir(), 'ragbrawl-desktop-'));
  try {
    const out = execFileSync(bin, ['--headless', '--autopilot', '--seed', String(SEED), '--seconds', '200',
                                   '--data-dir', dataDir, '--report', '-'],
                             { env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' }, maxBuffer: 256 << 20,
                               stdio: ['ignore', 'pipe', 'ignore'] });
    return JSON.parse(out.toString()).sceneLoads;
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
}

async function autopilotCase(browser) {
  const expected = desktopScenes();
  // Fixed 1/60 s frames, thirty to a drawn frame, in a small window: a whole game in a minute or so.
  const { context, page, problems } = await openPage(browser, `?autopilot&seed=${SEED}&speed=30`,
                                                    { width: 640, height: 360, deviceScaleFactor: 1 }, false);
  try {
    const scenes = await until(page, 'the game to end in the lobby', () => {
      const r = window.ragbrawl.report();
      const loads = r.sceneLoads;
      return loads.length > 2 && loads[loads.length - 1] === 'GameLobbySingle' ? loads : null;
    }, null, 400000);
    console.log(`autopilot: desktop ${expected.join(' > ')}`);
    console.log(`autopilot: page    ${scenes.join(' > ')}`);
    if (JSON.stringify(scenes) !== JSON.stringify(expected)) problems.push('the scene sequences differ');
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

let baseUrl = '';

async function main() {
  if (!existsSync(join(PAGE_DIR, 'index.html'))) throw new Error('build/web/ has no page; run scripts/web build');
  const server = await serve(PAGE_DIR);
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-quic', '--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = mkdtempSync(join(tmpdir(), 'ragbrawl-chromium-'));
  args.push(`--user-data-dir=${profile}`);
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, protocolTimeout: 600000 });

  const cases = [
    ['phone landscape', () => landscapeCase(browser)],
    ['phone portrait', () => portraitCase(browser)],
    ['desktop keyboard and mouse', () => keyboardCase(browser)],
    ['quality levels', () => qualityCase(browser)],
    ['autopilot game', () => autopilotCase(browser)],
  ];
  const only = process.env.WEB_TEST_ONLY;
  let passed = 0, failed = 0;
  for (const [name, run] of cases) {
    if (only && !name.includes(only)) continue;
    let problems;
    try {
      problems = await run();
    } catch (e) {
      problems = [e.message];
    }
    if (problems.length === 0) {
      ++passed;
      console.log(`ok: ${name}`);
    } else {
      ++failed;
      console.log(`FAILED: ${name}\n  ${problems.join('\n  ')}`);
    }
  }
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  console.log(`web: ${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  console.log('web: 0 passed, 1 failed');
  process.exit(1);
});
