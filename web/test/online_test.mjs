// The page as a third client in a real match: ragbrawl --serve on a free loopback port serves
// build/web and the rooms; the page (a phone's shape, touch, on the autopilot) opens ?room=new,
// two headless desktop clients (--join --autopilot) take the other seats, and every client's
// report must tell the server's match: the same scenes, deaths and champion. Screenshots of the
// room screen and the match go to build/web-test/. Ends with "online: passed" or "online: failed: ...".
// Every connection is to 127.0.0.1; every wait is bounded.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const DESKTOP = process.env.RAGBRAWL_DESKTOP || join(ROOT, 'build/release/ragbrawl');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SHOTS = join(ROOT, 'build/web-test');
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
// ONLINE_SPEED=1 plays the match in real time (for the page's figures); the check runs 6 ticks
// every 1/60 s, the two-level stage in about 20 s.
const SPEED = Number(process.env.ONLINE_SPEED || 6);
const MATCH_SECONDS = Math.ceil(540 / SPEED);
const dir = mkdtempSync(join(tmpdir(), 'ragbrawl-online-'));
let failed = '';

// A child whose stdout is searched for `pattern`; resolves with the match.
function run(args, pattern, name) {
  const child = spawn(DESKTOP, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stderr.on('data', (d) => { err += d; });
  const ended = new Promise((ok) => child.on('exit', (code) => ok(code)));
  const found = pattern && new Promise((ok, fail) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) ok(m);
    });
    ended.then((code) => fail(new Error(`${name} ended (${code}): ${err.slice(-2000)}`)));
    setTimeout(() => fail(new Error(`${name}: nothing in 15 s`)), 15000);
  });
  if (!pattern) child.stdout.resume();
  return { child, found, ended, log: () => err };
}

const server = run(['--serve', '--port', '0', '--seconds', String(MATCH_SECONDS + 60), '--speed', String(SPEED), '--autostart', 'ChallengeSingle1', '--room-humans', '3', '--seed', '7',
  '--web-root', join(ROOT, 'build/web'), '--report', join(dir, 'server.json')], /serving (http:\/\/127\.0\.0\.1:\d+)\//, 'server');
const url = (await server.found)[1];
const host = url.replace('http://', '');
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-quic', '--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
  `--user-data-dir=${join(dir, 'chromium')}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, protocolTimeout: 120000 });
const clients = [];
try {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  await page.emulate({ viewport: { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36' });
  await page.goto(`${url}/?room=new&autopilot`);
  const online = () => page.evaluate(() => {
    const r = window.ragbrawl && window.ragbrawl.state.ready ? window.ragbrawl.report() : null;
    return r && r.online ? { ...r.online, scene: r.scene } : null;
  });
  let o = null;
  for (const end = Date.now() + 60000; Date.now() < end && !(o && o.room && o.seat >= 0); await sleep(100)) o = await online();
  if (!o || !o.room) throw new Error('the page took no seat in 60 s');
  mkdirSync(SHOTS, { recursive: true });
  const desktop = (n) => run(['--join', `${host}/${o.room}`, '--headless', '--autopilot', '--seconds', String(MATCH_SECONDS), '--report',
    join(dir, `client${n}.json`)], null, `client ${n}`);
  // The room screen with two seats taken (the room waits for the third), then the third.
  clients.push(desktop(1));
  for (const end = Date.now() + 10000; Date.now() < end && o.seatsTaken < 2; await sleep(50)) o = await online();
  await page.screenshot({ path: join(SHOTS, 'online-room-page.png') });
  clients.push(desktop(2));
  // The opening (lights, zoom), the fight a while on, and the end (banner or result card).
  const shots = [[150, 'online-match-page.png'], [900, 'online-match-page-later.png']];
  for (const end = Date.now() + MATCH_SECONDS * 1000; Date.now() < end && !o.matchOver; await sleep(250)) {
    o = await online();
    if (shots.length && o.scene === 'OnlineMatch' && o.snapshots > shots[0][0])
      await page.screenshot({ path: join(SHOTS, shots.shift()[1]) });
  }
  await page.screenshot({ path: join(SHOTS, 'online-end-page.png') });
  const stats = await page.evaluate(() => window.ragbrawl.stats());
  console.log(`online: page: ping ${o.pingMs.toFixed(1)} ms, snapshot gaps p50 ${o.snapshotGapMs.p50.toFixed(1)} ms ` +
    `p99 ${o.snapshotGapMs.p99.toFixed(1)} ms, late jumps ${o.lateJumpMetres.count} (p99 ${o.lateJumpMetres.p99.toFixed(3)} m), ` +
    `${stats.fps.toFixed(1)} frames a second, busy ${stats.busyMs.toFixed(2)} ms a frame (${JSON.stringify(stats.budget)}), ` +
    `input to screen ${JSON.stringify(o.inputToScreenMs)}, interpolation ${JSON.stringify(o.interpolation)}, props ${JSON.stringify(o.props)}`);
  if (!o.matchOver) failed += ' the page never saw the match end';
  if (problems.length) failed += ` console: ${problems.slice(0, 5).join(' | ')}`;
  for (const c of clients) {
    const code = await Promise.race([c.ended, sleep(30000).then(() => 'timeout')]);
    if (code !== 0) failed += ` a desktop client ended with ${code}: ${c.log().slice(-500)}`;
  }
  await page.close();  // the page leaves the room
  server.child.kill('SIGTERM');
  await Promise.race([server.ended, sleep(10000)]);
  const room = JSON.parse(readFileSync(join(dir, 'server.json'), 'utf8')).rooms.find((r) => r.code === o.room);
  if (!room) throw new Error('the server has no report of the room');
  const reports = [['page', o], ...[1, 2].map((n) => [`client ${n}`, JSON.parse(readFileSync(join(dir, `client${n}.json`), 'utf8'))])];
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  for (const [name, r] of reports) {
    for (const key of ['sceneLoads', 'deaths', 'champion'])
      if (!same(r[key], room[key])) failed += ` ${name}'s ${key} ${JSON.stringify(r[key])} is not the server's ${JSON.stringify(room[key])}`;
  }
  const seats = reports.map(([, r]) => r.seat).sort();
  if (!same(seats, [0, 1, 2])) failed += ` seats ${JSON.stringify(seats)}`;
  console.log(`online: room ${o.room}: scenes ${JSON.stringify(room.sceneLoads)}, deaths ${JSON.stringify(room.deaths)}, champion ${room.champion}`);
} catch (e) {
  failed += ` ${e.message}`;
} finally {
  for (const c of clients) c.child.kill('SIGTERM');
  server.child.kill('SIGTERM');
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
console.log(failed ? `online: failed:${failed}` : 'online: passed');
process.exit(failed ? 1 : 0);
