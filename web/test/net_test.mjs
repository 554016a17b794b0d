// The page's WebSocket client (src/platform/net/web_client.cpp, built into build/net-probe/)
// against the desktop's server in Debian's chromium: `ragbrawl --serve` on 127.0.0.1 serves the
// probe page and its rooms; the probe opens a room from the page's own origin, takes a seat,
// sends commands and pings, and prints its line. Also checks that a page of another origin is
// refused. Ends with "net: passed" or "net: failed: ...". Every connection is to 127.0.0.1.
import { spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const DESKTOP = process.env.RAGBRAWL_DESKTOP || join(ROOT, 'build/release/ragbrawl');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

function startServer() {
  return new Promise((ok, fail) => {
    const server = spawn(DESKTOP, ['--serve', '--port', '0', '--seconds', '120', '--web-root',
      join(ROOT, 'build/net-probe')], { stdio: ['ignore', 'pipe', 'pipe'] });
    let log = '';
    server.stderr.on('data', (d) => { log += d; });
    server.stdout.on('data', (d) => {
      const m = /serving (http:\/\/127\.0\.0\.1:\d+)\//.exec(String(d));
      if (m) ok({ server, url: m[1], log: () => log });
    });
    server.on('exit', (code) => fail(new Error(`server ended (${code}): ${log}`)));
    setTimeout(() => fail(new Error('server did not start')), 10000);
  });
}

async function probeLine(browser, url) {
  const page = await browser.newPage();
  const line = new Promise((ok) => {
    page.on('console', (m) => { if (m.text().startsWith('net probe:')) ok(m.text()); });
    setTimeout(() => ok('net probe: failed: no line in 30 s'), 30000);
  });
  await page.goto(url);
  const text = await line;
  await page.close();
  return text;
}

let failed = '';
const { server, url, log } = await startServer();
const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true,
  args: ['--no-sandbox', '--disable-dev-shm-usage'] });
try {
  const ok = await probeLine(browser, `${url}/`);
  console.log(ok);
  if (!/^net probe: ok room=[34679ACEFHJKMNPRTVWXY]{6} seat=0 /.test(ok)) failed += ` ${ok}`;
  // A page of another origin (another port on this machine) may not open rooms.
  const elsewhere = await serve(join(ROOT, 'build/net-probe'));
  const other = await browser.newPage();
  await other.goto(`http://127.0.0.1:${elsewhere.address().port}/net_probe.html?idle`);
  const foreign = await other.evaluate((ws) => new Promise((ok) => {
    const s = new WebSocket(ws);
    s.onopen = () => ok('opened');
    s.onerror = () => ok('refused');
  }), `${url.replace('http', 'ws')}/r/new`);
  if (foreign !== 'refused') failed += ' a page of another origin opened a room';
  await new Promise((ok) => setTimeout(ok, 300));
  if (!/origin "http:\/\/127\.0\.0\.1:\d+" is not on the list/.test(log())) failed += ` no log line for the foreign origin: ${log()}`;
  elsewhere.close();
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
console.log(failed ? `net: failed:${failed}` : 'net: passed');
process.exit(failed ? 1 : 0);
