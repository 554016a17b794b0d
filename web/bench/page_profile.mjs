// Where the page's main thread goes, function by function, and which frames ran long: Debian's
// chromium, headless, a phone's viewport (844x390 at 3 pixels a point, touch), the autopilot on a
// fixed seed with fixed 1/60 s frames (as web/bench/page_bench.mjs plays it).
//   node web/bench/page_profile.mjs [--dir DIR] [--scene NAME] [--seed N] [--rate R]
//        [--at S] [--for S] [--top N] [--frames N]
// From the stage's simulated second --at, a CPU profile of --for seconds of real time at
// throttling R: the top functions by own time and by time including their callees. Then the
// longest --frames frames of a trace from the page's start to the end of the profile, with the
// trace events over 2 ms inside them. Function names need a page linked with --profiling-funcs:
//   emcmake cmake -S . -B /tmp/webprof -G Ninja -DCMAKE_BUILD_TYPE=Release \
//     -DRAGBRAWL_WEB_OUT=/tmp/webprof/page -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build /tmp/webprof && node web/bench/page_profile.mjs --dir /tmp/webprof/page
import { join, resolve } from 'node:path';
import { serve } from '../serve.mjs';
import { PHONE, ROOT, launchChromium, parseOptions, sleep } from './chromium.mjs';

function options() {
  return parseOptions({ dir: join(ROOT, 'build/web'), scene: 'ChallengeSingle2', seed: 1, rate: 1, at: 8, for: 8, top: 40,
                        frames: 10 });
}

// Own and inclusive time per function name, as shares of the whole profile.
function byFunction(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const hit = new Map();
  profile.samples.forEach((id, i) => hit.set(id, (hit.get(id) || 0) + (profile.timeDeltas[i] || 0)));
  const own = new Map(), total = new Map();
  let all = 0;
  const name = (n) => n.callFrame.functionName || `(anonymous ${n.callFrame.url.split('/').pop()})`;
  for (const [id, t] of hit) {
    all += t;
    own.set(name(nodes.get(id)), (own.get(name(nodes.get(id))) || 0) + t);
    const seen = new Set();
    for (let cur = id; cur !== undefined; cur = parent.get(cur)) {
      const n = name(nodes.get(cur));
      if (!seen.has(n)) total.set(n, (total.get(n) || 0) + t);
      seen.add(n);
    }
  }
  return { own, total, all };
}

function longFrames(events, count) {
  const frames = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X').sort((a, b) => a.ts - b.ts);
  const lines = [...frames.keys()].sort((a, b) => frames[b].dur - frames[a].dur).slice(0, count).map((i) => {
    const f = frames[i];
    const inside = events.filter((e) => e.ph === 'X' && e.tid === f.tid && e !== f && e.dur > 2000 && e.ts >= f.ts &&
                                        e.ts + e.dur <= f.ts + f.dur)
      .map((e) => `${e.name}${e.args?.data?.functionName ? `(${e.args.data.functionName})` : ''} ${(e.dur / 1000).toFixed(1)}`);
    return `  frame ${String(i).padStart(5)}  ${(f.dur / 1000).toFixed(1).padStart(6)} ms  cpu ${((f.tdur || 0) / 1000).toFixed(1).padStart(6)} ms  ` +
           inside.slice(0, 6).join(', ');
  });
  const durs = frames.map((f) => f.dur / 1000).sort((a, b) => a - b);
  return { lines, count: frames.length, median: durs.length ? durs[durs.length >> 1] : 0 };
}

async function main() {
  const o = options();
  const server = await serve(resolve(o.dir));
  const url = `http://127.0.0.1:${server.address().port}/?scene=${o.scene}&autopilot&seed=${o.seed}&frame-dt=0.0166667`;
  const chromium = await launchChromium();
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport(PHONE);
    await page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'gpu'] });
    await page.goto(url);
    const end = Date.now() + 300000;
    while (!(await page.evaluate(() => window.ragbrawl?.report?.()?.simSeconds ?? 0).catch(() => 0) > o.at)) {
      if (Date.now() > end) throw new Error(`the stage did not reach ${o.at} s in five minutes`);
      await sleep(250);
    }
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: o.rate });
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await sleep(o.for * 1000);
    const { profile } = await cdp.send('Profiler.stop');
    const stats = await page.evaluate(() => window.ragbrawl.stats());
    const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString()).traceEvents;
    const f = byFunction(profile);
    const top = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, o.top)
      .map(([n, t]) => `  ${(100 * t / f.all).toFixed(2).padStart(6)}%  ${n.length > 150 ? n.slice(0, 150) + '...' : n}`).join('\n');
    console.log(`page profile: ${o.scene}, seed ${o.seed}, ${o.rate}x, ${o.for} s from ${o.at} s of the stage`);
    console.log(`stats: busy ${stats.busyMs} ms, ${stats.fps} fps, budget ${JSON.stringify(stats.budget)}`);
    console.log(`own time:\n${top(f.own)}\ntime with callees:\n${top(f.total)}`);
    const long = longFrames(trace, o.frames);
    console.log(`longest of ${long.count} frames from the start (median ${long.median.toFixed(1)} ms):\n${long.lines.join('\n')}`);
  } finally {
    await chromium.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(`page profile: ${e.message}`);
  process.exit(1);
});
