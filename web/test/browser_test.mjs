// The page in Debian's chromium (headless, software WebGL2), driven by puppeteer-core.
//   phone in landscape: load, tap 随机挑战, wait for the stage, steer with the on-screen joystick
//     (the trunk must travel) while a second finger presses 出拳 (a swing must show), screenshot
//     into build/web-test/, then a reload must bring the stored settings back from IndexedDB.
//   phone in portrait: the game stands still under "请横屏" and ignores a tap; turned to
//     landscape it goes on, and the same play follows.
//   Any console error or uncaught exception fails a case.
//   desktop: the mouse picks the stage, the keyboard walks and strikes.
//   quality: each of 画质 高 / 中 / 低, picked in the settings, draws a stage without a GL error.
//   no multi-draw: a browser without WEBGL_multi_draw draws the stage mesh by mesh.
//   autopilot: a whole game in the page ends back in the lobby with the desktop build's scene
//     sequence for the same seed.
//   numbers: the page prints the shared table of numbers as the desktop does; the match clock
//     counts 00:70, 00:69 … at whole tens too.
//   phone shapes: at five phone and tablet shapes every button and slider on the lobby, the
//     settings and the fighter choice is 9 mm and more either way; the settings panel closes when
//     another screen opens, and its covered part no longer swallows taps.
//   cache: a second visit comes from the cache (a few hundred bytes), a visit after a rebuild
//     fetches only the changed files, and with the server gone the page starts from the worker.
//   two tabs: the second says the game is open elsewhere and takes over on a tap; no choice
//     made in either is lost.
//   bad switch: a refused address switch is named on the page with what it takes.
//   (WEB_NETWORK_FIGURES=1: first-frame times on slow links; not a pass/fail case.)
// Prints figures (first frame, frame rate, memory) and ends with "web: N passed, M failed".
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer, { PredefinedNetworkConditions } from 'puppeteer-core';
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
    let value;
    try {
      value = await page.evaluate(fn, arg);
    } catch (e) {
      // A page that reloads (a tab taking over does) drops the context mid-call: ask again.
      if (!/Execution context was destroyed|Cannot find context|context with specified id/.test(String(e && e.message))) throw e;
    }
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

// A page in its own browser context (its own IndexedDB and caches) unless one is given; its
// problems list collects console errors, uncaught exceptions and failed requests.
async function newPage(browser, viewport, touch, context = null, problems = []) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('console', (m) => {
    const text = m.text();
    if (m.type() === 'error' || (m.type() === 'warning' && /WebGL|GL_|shader/i.test(text))) problems.push(`console ${m.type()}: ${text}`);
  });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.emulate({ viewport: { ...viewport, isMobile: touch, hasTouch: touch }, userAgent: touch ? MOBILE_UA : undefined });
  return { context, page, problems };
}

const firstFrame = (page, what = 'the first frame') =>
  until(page, what, () => window.ragbrawl && window.ragbrawl.state.firstFrameMs >= 0, null, 60000);

async function openPage(browser, query, viewport, touch, base = null) {
  const { context, page, problems } = await newPage(browser, viewport, touch);
  const started = Date.now();
  await page.goto(`${base || baseUrl}/${query}`);
  await firstFrame(page);
  const firstFrameMs = await page.evaluate(() => window.ragbrawl.state.firstFrameMs);
  return { context, page, problems, firstFrameMs, wallToFirstFrame: Date.now() - started };
}

// Held long enough for a slow frame to see it.
async function tap(touches, point) {
  await touches.down(0, point);
  await sleep(250);
  await touches.up(0);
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

// A browser without WEBGL_multi_draw (Firefox has none): the renderer draws its meshes one by one,
// and the stage still draws without a GL error.
async function noMultiDrawCase(browser) {
  const { context, page, problems } = await newPage(browser, { width: 844, height: 390, deviceScaleFactor: 1 }, false);
  try {
    await page.evaluateOnNewDocument(() => {
      const proto = WebGL2RenderingContext.prototype;
      const getExtension = proto.getExtension, supported = proto.getSupportedExtensions;
      proto.getExtension = function (name) { return /multi_draw/i.test(name) ? null : getExtension.call(this, name); };
      proto.getSupportedExtensions = function () { return (supported.call(this) || []).filter((n) => !/multi_draw/i.test(n)); };
      const draw = proto.drawElementsInstanced;
      window.singleDraws = 0;
      proto.drawElementsInstanced = function (...a) { ++window.singleDraws; return draw.apply(this, a); };
    });
    await page.goto(`${baseUrl}/?scene=ChallengeSingle2&autopilot&seed=${SEED}`);
    await firstFrame(page);
    const stage = await stageStarted(page);
    const count = () => page.evaluate(() => ({ draws: window.singleDraws, frames: window.ragbrawl.stats().frames }));
    const before = await count();
    const figures = await frameFigures(page, 1500);
    const after = await count();
    // With multi-draw only a few instanced draws a frame are left; one by one, about one a mesh.
    const perFrame = (after.draws - before.draws) / Math.max(1, after.frames - before.frames);
    console.log(`no multi-draw: ${stage}, ${figures.budget.drawCalls.toFixed(0)} draws a frame, ` +
                `${perFrame.toFixed(1)} of them single instanced draws`);
    if (!(figures.budget && figures.budget.drawCalls > 0)) problems.push('nothing drawn');
    if (!(perFrame > 20)) problems.push(`the meshes were not drawn one by one (${perFrame.toFixed(1)} single draws a frame)`);
    await screenshot(page, 'no multi-draw', 'no-multi-draw');
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

function desktopScenes() {
  const candidates = [process.env.RAGBRAWL_DESKTOP, join(ROOT, 'build/release/ragbrawl'), join(ROOT, 'build/test/ragbrawl')];
  const bin = candidates.find((c) => c && existsSync(c));
  if (!bin) throw new Error('no desktop build to compare with (scripts/web test builds one; or set RAGBRAWL_DESKTOP)');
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


// The numbers the game prints read the same as on the desktop (the table its unit test reads),
// and the match clock shows 00:70, 00:69 … with no exponent at the whole tens.
async function numbersCase(browser) {
  const { context, page, problems } = await openPage(browser, '?scene=ChallengeSingle1&speed=4',
                                                    { width: 844, height: 390, deviceScaleFactor: 1 }, false);
  try {
    // Parsed in the page: handing values over would lose the sign of -0.
    const table = readFileSync(join(ROOT, 'tests/platform/data/number_text_cases.json'), 'utf8');
    const cases = JSON.parse(table);
    const wrong = await page.evaluate((text) => JSON.parse(text).map((c) => [c, window.ragbrawl.numberText(c.value, c.float)])
      .filter(([c, shown]) => shown !== c.text).map(([c, shown]) => `${c.value}: "${shown}", the desktop prints "${c.text}"`), table);
    for (const w of wrong) problems.push(`number text ${w}`);
    console.log(`numbers: ${cases.length - wrong.length} of ${cases.length} numbers as the desktop prints them`);
    const seen = [];
    const end = Date.now() + 150000;
    while (!seen.includes('00:59') && Date.now() < end) {
      const text = await page.evaluate(() => window.ragbrawl.objectText('Timer'));
      if (text && !seen.includes(text)) {
        seen.push(text);
        if (text === '00:70' || text === '00:60') await screenshot(page, 'numbers', `clock-${text.slice(3)}`);
      }
      await sleep(80);
    }
    console.log(`numbers: the clock showed ${seen.join(' ')}`);
    for (const t of seen) if (!/^00:\d+$/.test(t)) problems.push(`the clock showed "${t}"`);
    for (const t of ['00:70', '00:60']) if (!seen.includes(t)) problems.push(`the clock never showed ${t}`);
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
  }
}

// Phone and tablet shapes (CSS pixels at their pixel ratio) as the page sees them.
const SHAPES = [
  { width: 844, height: 390, deviceScaleFactor: 3 },
  { width: 667, height: 375, deviceScaleFactor: 2 },
  { width: 915, height: 412, deviceScaleFactor: 2.625 },
  { width: 1180, height: 820, deviceScaleFactor: 2 },
  { width: 740, height: 360, deviceScaleFactor: 4 },
];

async function thumbSized(page, shapeName, screenName, problems, table) {
  const targets = await page.evaluate(() => window.ragbrawl.targets());
  if (targets.length === 0) problems.push(`${shapeName} ${screenName}: no touch targets`);
  for (const t of targets) {
    table.push(`${shapeName}\t${screenName}\t${t.name}\t${t.widthMm.toFixed(1)}\t${t.heightMm.toFixed(1)}`);
    if (t.widthMm < 9 - 1e-3 || t.heightMm < 9 - 1e-3)
      problems.push(`${shapeName} ${screenName}: ${t.name} is ${t.widthMm.toFixed(1)} x ${t.heightMm.toFixed(1)} mm`);
  }
  return targets.map((t) => t.name);
}

// Waits until the settings panel is all the way in, its top at the top of the screen (true), or
// gone above the screen (false).
const panelShown = (page, shown) => until(page, shown ? 'the settings panel' : 'the settings panel to go', (want) => {
  const panel = window.ragbrawl.find('SettingsPanel');
  if (!want) return !panel || panel.y + panel.height <= 0;
  return panel && Math.abs(panel.y) < 0.5 && panel.y + panel.height <= window.innerHeight;
}, shown, 20000);

async function shapesCase(browser) {
  const problems = [];
  const table = [];
  for (const [i, shape] of SHAPES.entries()) {
    const name = `${shape.width}x${shape.height}@${shape.deviceScaleFactor}`;
    const { context, page, problems: pageProblems } = await openPage(browser, '', { ...shape, isLandscape: true }, true);
    try {
      const touches = new Touches(await page.createCDPSession());
      await until(page, 'the lobby', () => window.ragbrawl.find('ChooseRole'), null, 30000);
      const lobby = await thumbSized(page, name, 'lobby', problems, table);
      if (lobby.includes('Quit')) problems.push(`${name}: 退出 is shown in a browser tab`);
      await screenshot(page, name, `shape-${name}-lobby`);
      await tap(touches, await centreOf(page, 'Settings'));
      await panelShown(page, true);
      await thumbSized(page, name, 'settings', problems, table);
      await screenshot(page, name, `shape-${name}-settings`);
      if (i === 0) {
        // One panel at a time: the fighter choice opened with the panel out closes the panel, and
        // a tap where the panel was picks the fighter under it.
        await tap(touches, await centreOf(page, 'ChooseRole'));
        await panelShown(page, false);
        await tap(touches, await centreOf(page, 'KindDoctor'));
        await until(page, 'the doctor picked', () => window.ragbrawl.report().settings.RoleType === 1, null, 20000);
        console.log(`${name}: 设置 then 选择角色 closes the panel; then a tap picks 医生`);
      } else {
        await tap(touches, await centreOf(page, 'SettingsClose'));
        await panelShown(page, false);
        await tap(touches, await centreOf(page, 'ChooseRole'));
      }
      await until(page, 'the fighter choice', () => window.ragbrawl.find('RoleBack'), null, 20000);
      await thumbSized(page, name, 'fighter choice', problems, table);
      await screenshot(page, name, `shape-${name}-fighters`);
      await logTrouble(page, pageProblems);
      problems.push(...pageProblems);
    } finally {
      await context.close();
    }
  }
  mkdirSync(SHOTS, { recursive: true });
  rmSync(join(SHOTS, 'touch-targets.tsv'), { force: true });
  appendFileSync(join(SHOTS, 'touch-targets.tsv'), 'shape\tscreen\ttarget\twidth mm\theight mm\n' + table.join('\n') + '\n');
  const smallest = table.map((l) => l.split('\t')).reduce((m, c) => Math.min(m, Number(c[3]), Number(c[4])), Infinity);
  console.log(`phone shapes: ${table.length} touch targets measured, the smallest side ${smallest.toFixed(1)} mm ` +
              `(build/web-test/touch-targets.tsv)`);
  return problems;
}

// A copy of the page on a server of its own that counts the bytes it sends.
async function countedServer(dir) {
  const counter = { bytes: 0, sent: [] };
  const server = await serve(dir, {
    onResponse: (path, bytes, status) => {
      counter.bytes += bytes;
      counter.sent.push(`${status} ${path} ${bytes}`);
    },
  });
  counter.reset = () => {
    counter.bytes = 0;
    counter.sent = [];
  };
  return { server, counter, url: `http://127.0.0.1:${server.address().port}/` };
}

// The worker holds this build's files (its cache is the only ragbrawl cache left).
const offlineReady = (page) => until(page, 'the offline copy', async () => {
  const keys = await caches.keys();
  const mine = `ragbrawl-${window.ragbrawlBuild.version}`;
  if (keys.length !== 1 || keys[0] !== mine || !navigator.serviceWorker.controller) return false;
  const cache = await caches.open(mine);
  return (await cache.keys()).length >= 9;
}, null, 60000);

// Writes the page again from the same link with a changed page.js: a rebuild that changed one file.
function rebuildWithChangedScript(dir) {
  const web = mkdtempSync(join(tmpdir(), 'ragbrawl-web-'));
  try {
    for (const f of ['index.html', 'page.js', 'sw.js']) cpSync(join(ROOT, 'web', f), join(web, f));
    appendFileSync(join(web, 'page.js'), '\n// rebuilt\n');
    execFileSync('node', [join(ROOT, 'tools/web/stamp.mjs'), '--stage', join(ROOT, 'build/web-obj/page'), '--web', web,
                          '--out', dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  } finally {
    rmSync(web, { recursive: true, force: true });
  }
}

async function cacheCase(browser) {
  const dir = mkdtempSync(join(tmpdir(), 'ragbrawl-page-'));
  cpSync(PAGE_DIR, dir, { recursive: true });
  const { server, counter, url } = await countedServer(dir);
  const { context, page, problems } = await newPage(browser, { ...PHONE, isLandscape: true }, true);
  const kb = (b) => `${(b / 1024).toFixed(1)} KB`;
  try {
    await page.goto(url);
    await firstFrame(page);
    await offlineReady(page);
    const first = counter.bytes;
    console.log(`cache: first visit ${kb(first)} in ${counter.sent.length} responses`);
    // The loading bar counted every file the game is made of (decoded bytes), the wasm included.
    const [counted, total, files] = await page.evaluate(() => [window.ragbrawl.state.downloadedBytes,
      window.ragbrawl.state.totalBytes, Object.values(window.ragbrawlBuild.files).reduce((sum, f) => sum + f.bytes, 0)]);
    if (counted !== files || total !== files || !(files > 4e6)) problems.push(`the loading bar counted ${counted} of ${total} bytes, the files have ${files}`);

    counter.reset();
    await page.reload();
    await firstFrame(page, 'the first frame of a second visit');
    await sleep(1000);  // the worker's own update check
    console.log(`cache: second visit ${kb(counter.bytes)}: ${counter.sent.join(', ')}`);
    if (counter.bytes > 16 * 1024) problems.push(`the second visit downloaded ${kb(counter.bytes)}`);

    rebuildWithChangedScript(dir);
    counter.reset();
    await page.reload();
    await firstFrame(page, 'the first frame after a rebuild');
    await offlineReady(page);
    console.log(`cache: after a rebuild ${kb(counter.bytes)}: ${counter.sent.join(', ')}`);
    const big = counter.sent.filter((line) => /\/ragbrawl\./.test(line) && !line.startsWith('304'));
    if (big.length) problems.push(`a rebuild that changed page.js downloaded ${big.join(', ')}`);
    if (!counter.sent.some((line) => /^200 \/page\.[0-9a-f]+\.js/.test(line))) problems.push('the changed page.js was not fetched');

    // No server at all: the page starts from the worker's copy.
    server.closeAllConnections();
    await new Promise((ok) => server.close(ok));
    const online = problems.length;
    await page.reload();
    await firstFrame(page, 'the first frame offline');
    await sleep(1000);
    // The worker's update check fails without a server; that is all that may.
    problems.splice(online, problems.length - online,
                    ...problems.slice(online).filter((p) => !/ServiceWorker|sw\.js|ERR_CONNECTION_REFUSED/.test(p)));
    const r = await report(page);
    if (!r || r.scene !== 'GameLobbySingle') problems.push('offline, the lobby did not start');
    console.log('cache: offline, the page started from the worker\'s copy');
    await logTrouble(page, problems);
    return problems;
  } finally {
    await context.close();
    server.closeAllConnections();
    server.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

// Two tabs of one browser share the data folder. Table of who saved what, and what each shows.
async function twoTabsCase(browser) {
  const problems = [];
  const view = { width: 844, height: 390, deviceScaleFactor: 1 };
  const a = { name: 'A', ...await newPage(browser, view, false, null, problems) };
  const settingsOf = (page) => page.evaluate(() => window.ragbrawl.report().settings);
  const statusOf = (page) => page.evaluate(() => window.ragbrawl.status());
  // Slowly, so that a slow frame sees the pointer over it, pressed and let go.
  const click = async (page, what) => {
    await page.bringToFront();  // a tab in the background gets no frames
    const p = await centreOf(page, what);
    await page.mouse.move(p.x, p.y);
    await sleep(150);
    await page.mouse.down();
    await sleep(200);
    await page.mouse.up();
  };
  const rows = [];
  // One choice in a tab, written through to IndexedDB: its row in the table.
  const choose = async (tab, what, label) => {
    const n = await tab.page.evaluate(() => window.ragbrawl.state.persisted);
    await click(tab.page, what);
    await until(tab.page, 'the save to land', (was) => window.ragbrawl.state.persisted > was, n, 20000);
    const settings = await settingsOf(tab.page);
    rows.push([tab.name, label, JSON.stringify(settings)]);
    return settings;
  };
  // `to` takes over: `from` stops and says so, `to` starts with every choice `from` saved.
  const takeOver = async (to, from, saved) => {
    await to.page.bringToFront();
    // A tab that gave way reloads on the button: wait for the new page, or the old one's first
    // frame would answer for it.
    if ((await statusOf(to.page)) === '已在另一个标签页中继续')
      await Promise.all([to.page.waitForNavigation({ waitUntil: 'load', timeout: 60000 }), to.page.click('#status-action')]);
    else await to.page.click('#status-action');
    await firstFrame(to.page, `tab ${to.name} to start`);
    const got = await settingsOf(to.page);
    const fromText = await statusOf(from.page);
    rows.push([to.name, '在此处继续', JSON.stringify(got)], [from.name, '(stopped)', fromText]);
    if (fromText !== '已在另一个标签页中继续') problems.push(`tab ${from.name} shows "${fromText}" after the take-over`);
    for (const key of Object.keys(saved))
      if (JSON.stringify(got[key]) !== JSON.stringify(saved[key])) problems.push(`${to.name} lost ${from.name}'s ${key}`);
    const frames = await from.page.evaluate(() => window.ragbrawl.report().frames);
    await sleep(800);
    if ((await from.page.evaluate(() => window.ragbrawl.report().frames)) !== frames) problems.push(`tab ${from.name} still runs`);
  };
  try {
    await a.page.goto(`${baseUrl}/`);
    await firstFrame(a.page);
    await click(a.page, 'Settings');
    await panelShown(a.page, true);
    await choose(a, 'TapToStrike', 'TapToStrike = 1');

    // Tab B opens: it says the game is open elsewhere and starts nothing.
    const b = { name: 'B', ...await newPage(browser, view, false, a.context, problems) };
    await b.page.goto(`${baseUrl}/`);
    await until(b.page, 'the second tab to wait', () => window.ragbrawl.state.tab === 'waiting', null, 30000);
    const waitingText = await statusOf(b.page);
    if (waitingText !== '已在另一个标签页中打开') problems.push(`the second tab shows "${waitingText}"`);
    if (await b.page.evaluate(() => window.ragbrawl.state.ready)) problems.push('the waiting tab started its game');
    rows.push(['B', '(opens)', waitingText]);

    // Meanwhile A mutes the sound, a choice made after B opened; then B takes over.
    await click(a.page, 'SettingsClose');
    await panelShown(a.page, false);
    await takeOver(b, a, await choose(a, 'Mute', 'mute on'));

    // B turns 轻点出拳 off; A takes back and finds it off and the sound still muted.
    await click(b.page, 'Settings');
    await panelShown(b.page, true);
    await takeOver(a, b, await choose(b, 'TapToStrike', 'TapToStrike = 0'));
    for (const r of rows) console.log(`two tabs: ${r.join('  |  ')}`);
    await logTrouble(a.page, problems);
    return problems;
  } finally {
    await a.context.close();
  }
}

// A refused switch is named on the page with what it takes.
async function badSwitchCase(browser) {
  const problems = [];
  for (const [query, want] of [['?speed=0', /speed=0[\s\S]*1 到 100 的整数/], ['?seed=-1', /seed=-1[\s\S]*整数/],
                               ['?scene=Nowhere', /scene=Nowhere[\s\S]*GameLobbySingle/]]) {
    const { context, page, problems: pageProblems } = await newPage(browser, { width: 844, height: 390, deviceScaleFactor: 1 }, false);
    try {
      await page.goto(`${baseUrl}/${query}`);
      const text = await until(page, `the refusal of ${query}`, () => window.ragbrawl.state.ended && window.ragbrawl.status(), null, 60000);
      console.log(`bad switch: ${query} shows "${text.replace(/\n/g, ' / ').slice(0, 120)}"`);
      if (!want.test(text)) problems.push(`${query} shows "${text}"`);
      problems.push(...pageProblems.filter((p) => !/unknown scene|wants/.test(p)));
    } finally {
      await context.close();
    }
  }
  return problems;
}

// Time to the first frame on slow links (the browser's presets), first visit and with the copy
// the worker keeps; figures only.
async function networkFigures(browser) {
  const { server, counter, url } = await countedServer(PAGE_DIR);
  try {
    for (const preset of ['Fast 3G', 'Slow 3G']) {
      const { context, page } = await newPage(browser, { ...PHONE, isLandscape: true }, true);
      try {
        const cdp = await page.createCDPSession();
        await page.emulateNetworkConditions(PredefinedNetworkConditions[preset]);
        counter.reset();
        let started = Date.now();
        await page.goto(url, { timeout: 300000 });
        await until(page, 'the first frame', () => window.ragbrawl && window.ragbrawl.state.firstFrameMs >= 0, null, 300000);
        const first = Date.now() - started;
        const bytes = counter.bytes;
        await offlineReady(page);
        counter.reset();
        started = Date.now();
        await page.reload({ timeout: 300000 });
        await firstFrame(page);
        console.log(`network ${preset}: first visit ${(bytes / 1e6).toFixed(2)} MB, first frame after ${(first / 1000).toFixed(1)} s; ` +
                    `second visit ${(counter.bytes / 1024).toFixed(1)} KB, first frame after ${((Date.now() - started) / 1000).toFixed(1)} s`);
        await cdp.detach();
      } finally {
        await context.close();
      }
    }
  } finally {
    server.closeAllConnections();
    server.close();
  }
  return [];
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
    ['no multi-draw', () => noMultiDrawCase(browser)],
    ['autopilot game', () => autopilotCase(browser)],
    ['numbers and the clock', () => numbersCase(browser)],
    ['phone shapes', () => shapesCase(browser)],
    ['cache and offline', () => cacheCase(browser)],
    ['two tabs', () => twoTabsCase(browser)],
    ['bad switch', () => badSwitchCase(browser)],
  ];
  if (process.env.WEB_NETWORK_FIGURES) cases.push(['network figures', () => networkFigures(browser)]);
  const only = process.env.WEB_TEST_ONLY;
  let passed = 0, failed = 0;
  for (const [name, run] of cases) {
    if (only && !only.split(',').some((o) => name.includes(o))) continue;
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
