// Main-thread time per frame of the page in a stage under Chrome's CPU throttling (the usual
// emulation of phones), two builds side by side in one run: Debian's chromium, headless, a
// phone's viewport (844x390 at 3 pixels a point, touch), the autopilot playing a fixed seed.
//   node web/bench/page_bench.mjs [--old DIR] [--new DIR] [--scene NAME] [--seed N]
//        [--rates 1,4,6] [--rounds 2] [--warmup S] [--sample S] [--dpr 3] [--query EXTRA]
//        [--builds NAME=DIR,NAME=DIR,...]   (instead of --old and --new: any number of builds)
// Frames are fixed 1/60 s ones (one tick a drawn frame), so a slow software GPU does not pile
// several ticks into one frame. DIR is a built page (scripts/web build puts one in build/web/);
// without --old only the new build is measured. Runs alternate between the builds so that a busy
// machine hits both alike.
// Prints one line per build and rate: the frame's busy time and its parts (ms, medians), the
// frame's main-thread CPU time from a trace (what a busy machine does not inflate), the sound's
// main-thread CPU time per second, draw calls, state changes and uploaded bytes per frame, then
// page size and first frame.
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { serve } from '../serve.mjs';
import { PHONE, QUIET, ROOT, launchChromium, parseOptions, sleep, stagePlayed, until } from './chromium.mjs';

function options() {
  const o = parseOptions({ old: '', new: join(ROOT, 'build/web'), scene: 'ChallengeSingle2', seed: 1, rates: [1, 4, 6],
                           rounds: 2, warmup: 4, sample: 6, dpr: 3, query: '&frame-dt=0.0166667', builds: '' }, ['rates']);
  if (o.rates.some((r) => !(r >= 1 && r <= 20))) throw new Error('--rates: each from 1 to 20');
  return o;
}

// The page's files as served to a browser without compression, and as brotli sends them (each
// file's .br copy where the build wrote one); the copies themselves are not counted twice.
function pageBytes(dir) {
  let raw = 0, sent = 0;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      const inner = pageBytes(path);
      raw += inner.raw;
      sent += inner.sent;
    } else if (!name.endsWith('.br') && !name.endsWith('.gz')) {
      const size = statSync(path).size;
      raw += size;
      sent += existsSync(path + '.br') ? statSync(path + '.br').size : size;
    }
  }
  return { raw, sent };
}

// The page's animation frames in a trace: wall time and the main thread's own CPU time (ms).
// On a busy machine the wall time holds the time the thread waited for a core; the CPU time does
// not (nor the throttling, which only makes the thread wait). Beside the frames, the sound's
// mixing runs on the main thread too (SDL's audio callback, about 43 a second): its CPU time per
// second of the trace, whatever the frame rate.
function frameTimes(trace) {
  const events = JSON.parse(Buffer.from(trace).toString()).traceEvents;
  const frames = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tdur !== undefined);
  const mean = (key) => frames.reduce((sum, e) => sum + e[key], 0) / Math.max(frames.length, 1) / 1000;
  const audio = events.filter((e) => e.name === 'FunctionCall' && e.ph === 'X' && e.tdur !== undefined &&
                                     String(e.args?.data?.functionName).includes('onaudioprocess'));
  const stamps = events.filter((e) => e.ph === 'X' && frames.length && e.pid === frames[0].pid && e.tid === frames[0].tid);
  const spanS = stamps.length ? (Math.max(...stamps.map((e) => e.ts + e.dur)) - Math.min(...stamps.map((e) => e.ts))) / 1e6 : 0;
  const audioMsPerS = spanS > 0 ? audio.reduce((sum, e) => sum + e.tdur, 0) / 1000 / spanS : 0;
  return { count: frames.length, wallMs: mean('dur'), cpuMs: mean('tdur'), audioMsPerS };
}

// One build at one throttling rate: a fresh context, the stage, warm-up, then samples of the
// page's rolling means (the last 120 frames) every two seconds.
async function measure(browser, url, rate, o) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setViewport({ ...PHONE, deviceScaleFactor: o.dpr });
    await page.goto(url);
    await until(page, 'the first frame', () => window.ragbrawl && window.ragbrawl.state.firstFrameMs >= 0, null, 90000);
    const firstFrameMs = await page.evaluate(() => window.ragbrawl.state.firstFrameMs);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await stagePlayed(page, 4.5, 180000);
    await sleep(o.warmup * 1000);
    const samples = [];
    await page.tracing.start({ categories: ['devtools.timeline'] });
    for (let t = 0; t < o.sample; t += 2) {
      await sleep(2000);
      samples.push(await page.evaluate(() => window.ragbrawl.stats()));
    }
    return { firstFrameMs, samples, frames: frameTimes(await page.tracing.stop()) };
  } finally {
    await context.close();
  }
}

const PARTS = [['simulationMs', 'sim'], ['logicMs', 'logic'], ['uiLayoutMs', 'ui'], ['sceneMs', 'scene'], ['textMs', 'text'],
               ['otherMs', 'other']];

// Medians over the samples of every round: a busy machine's stalls land in a few samples only.
function summarise(runs) {
  const all = runs.flatMap((r) => r.samples);
  const median = (f) => {
    const v = all.map((x) => f(x) ?? 0).sort((a, b) => a - b);
    return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  };
  const out = { busyMs: median((s) => s.busyMs), fps: median((s) => s.fps), firstFrameMs: runs[0].firstFrameMs };
  const traced = runs.map((r) => r.frames).filter((f) => f.count > 0).sort((a, b) => a.cpuMs - b.cpuMs);
  if (traced.length) out.cpuMs = traced[Math.floor((traced.length - 1) / 2)].cpuMs;
  const sound = runs.map((r) => r.frames.audioMsPerS).sort((a, b) => a - b);
  out.audioMsPerS = sound[Math.floor((sound.length - 1) / 2)];
  if (all.every((s) => s.budget)) {
    for (const [key] of PARTS) out[key] = median((s) => s.budget[key]);
    for (const key of ['drawCalls', 'stateChanges', 'uploadedBytes']) out[key] = median((s) => s.budget[key]);
  }
  return out;
}

function line(name, rate, s) {
  let text = `${name.padEnd(5)} ${String(rate).padStart(2)}x  busy ${s.busyMs.toFixed(2).padStart(6)} ms/frame  ` +
             `${s.fps.toFixed(1).padStart(5)} fps` + (s.cpuMs !== undefined ? `  cpu ${s.cpuMs.toFixed(2).padStart(5)} ms` : '') +
             `  sound ${s.audioMsPerS.toFixed(0).padStart(3)} ms/s`;
  if (s.sceneMs !== undefined) {
    text += '  | ' + PARTS.map(([key, label]) => `${label} ${s[key].toFixed(2)}`).join('  ');
    text += `  | draws ${s.drawCalls.toFixed(0)}  states ${s.stateChanges.toFixed(0)}  upload ${(s.uploadedBytes / 1024).toFixed(1)} KB`;
  }
  return text;
}

async function main() {
  const o = options();
  const builds = [];
  if (o.builds) {
    for (const item of o.builds.split(',')) {
      const eq = item.indexOf('=');
      if (eq <= 0) throw new Error(`--builds: NAME=DIR, not ${item}`);
      builds.push([item.slice(0, eq), resolve(item.slice(eq + 1))]);
    }
  } else {
    if (o.old) builds.push(['old', resolve(o.old)]);
    builds.push(['new', resolve(o.new)]);
  }
  for (const [, dir] of builds) if (!existsSync(join(dir, 'index.html'))) throw new Error(`${dir} has no built page`);
  const servers = await Promise.all(builds.map(([, dir]) => serve(dir)));
  const urls = servers.map((s) => `http://127.0.0.1:${s.address().port}/?scene=${o.scene}&autopilot&seed=${o.seed}${o.query}`);
  const chromium = await launchChromium(QUIET);
  const browser = chromium.browser;
  const results = new Map();  // "build rate" -> runs
  try {
    for (let round = 0; round < o.rounds; ++round)
      for (const rate of o.rates)
        for (let k = 0; k < builds.length; ++k) {
          const b = (k + round) % builds.length;  // alternate which build goes first
          const key = `${builds[b][0]} ${rate}`;
          const run = await measure(browser, urls[b], rate, o);
          if (!results.has(key)) results.set(key, []);
          results.get(key).push(run);
          process.stderr.write(`  ${key}x round ${round + 1}: busy ${summarise([run]).busyMs.toFixed(2)} ms\n`);
        }
  } finally {
    await chromium.close();
    for (const s of servers) s.close();
  }
  console.log(`page bench: ${o.scene}, seed ${o.seed}, ${PHONE.width}x${PHONE.height}@${o.dpr}, ` +
              `${o.rounds} round(s) of ${o.sample} s after ${o.warmup} s`);
  for (const rate of o.rates)
    for (const [name] of builds) console.log(line(name, rate, summarise(results.get(`${name} ${rate}`))));
  for (const [name, dir] of builds) {
    const first = summarise(results.get(`${name} ${o.rates[0]}`)).firstFrameMs;
    const bytes = pageBytes(dir);
    console.log(`${name.padEnd(5)} page ${(bytes.raw / 1048576).toFixed(2)} MB (${(bytes.sent / 1048576).toFixed(2)} MB as brotli), ` +
                `first frame ${first.toFixed(0)} ms ` +
                `(at ${o.rates[0]}x)`);
  }
}

main().catch((e) => {
  console.error(`page bench: ${e.message}`);
  process.exit(1);
});
