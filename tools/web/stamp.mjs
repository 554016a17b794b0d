// Turns the linked page into what is served: every file but the HTML and the service worker gets
// its content hash in its name (so it may be cached for a year), index.html and sw.js learn those
// names and sizes, the manifest is written, and each file gets a brotli and a gzip copy beside it.
//   node tools/web/stamp.mjs --stage DIR --web DIR --out DIR
// stage: the link's ragbrawl.js/.wasm/.data and the drawn icons; web: the page's sources
// (index.html, page.js, sw.js); out: the page. Files of earlier builds are removed from out.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

function option(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`stamp: ${name} DIR is missing`);
  return process.argv[i + 1];
}

const stage = option('--stage');
const web = option('--web');
const out = option('--out');
mkdirSync(out, { recursive: true });

const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 12);
const hashedName = (name, bytes) => {
  const ext = extname(name);
  return `${basename(name, ext)}.${hashOf(bytes)}${ext}`;
};

const written = new Set();
function write(name, bytes) {
  writeFileSync(join(out, name), bytes);
  written.add(name);
}

// The content-named files: ragbrawl.* from the link, the page's script, the icons.
const files = {};
for (const [name, dir] of [['ragbrawl.js', stage], ['ragbrawl.wasm', stage], ['ragbrawl.data', stage],
                           ['page.js', web], ['icon-192.png', join(stage, 'icons')],
                           ['icon-512.png', join(stage, 'icons')], ['icon-maskable-512.png', join(stage, 'icons')]]) {
  const bytes = readFileSync(join(dir, name));
  const url = hashedName(name, bytes);
  if (!existsSync(join(out, url))) writeFileSync(join(out, url), bytes);
  written.add(url);
  files[name] = { url, bytes: bytes.length };
}

const manifest = Buffer.from(JSON.stringify({
  name: 'ragbrawl 布娃娃大乱斗',
  short_name: 'ragbrawl',
  description: '布娃娃大乱斗：物理模拟的布娃娃格斗',
  lang: 'zh-CN',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'landscape',
  background_color: '#10131c',
  theme_color: '#10131c',
  icons: [
    { src: files['icon-192.png'].url, sizes: '192x192', type: 'image/png', purpose: 'any' },
    { src: files['icon-512.png'].url, sizes: '512x512', type: 'image/png', purpose: 'any' },
    { src: files['icon-maskable-512.png'].url, sizes: '512x512', type: 'image/png', purpose: 'maskable' },
  ],
}, null, 2) + '\n');
const manifestUrl = hashedName('manifest.webmanifest', manifest);
write(manifestUrl, manifest);
files['manifest.webmanifest'] = { url: manifestUrl, bytes: manifest.length };

// The build's name: a hash over every file it is made of.
const version = hashOf(Object.values(files).map((f) => f.url).join(' '));
// What the page loads itself (and counts in its loading bar), and what the worker keeps.
const load = Object.fromEntries(['ragbrawl.js', 'ragbrawl.wasm', 'ragbrawl.data'].map((n) => [n, files[n]]));
const build = { version, files: load };

const fill = (text, values) => text.replace(/@([a-zA-Z0-9.-]+)@/g, (all, key) => {
  if (!(key in values)) throw new Error(`stamp: no value for ${all}`);
  return values[key];
});
const html = fill(readFileSync(join(web, 'index.html'), 'utf8'), {
  'build': JSON.stringify(build),
  'page.js': files['page.js'].url,
  'manifest': manifestUrl,
  'icon': files['icon-192.png'].url,
});
write('index.html', html);
const keep = ['./', ...Object.values(files).map((f) => f.url)];
write('sw.js', fill(readFileSync(join(web, 'sw.js'), 'utf8'), { 'version': JSON.stringify(version), 'files': JSON.stringify(keep) }));

// Brotli and gzip beside each file worth it (PNGs are compressed already); a content-named file
// keeps the copies it got when it was first written.
const jobs = [];
for (const name of [...written]) {
  if (name.endsWith('.png')) continue;
  const path = join(out, name);
  if (!existsSync(`${path}.br`) || name === 'index.html' || name === 'sw.js')
    jobs.push(run('brotli', ['-q', '11', '-f', '-o', `${path}.br`, path]));
  if (!existsSync(`${path}.gz`) || name === 'index.html' || name === 'sw.js')
    jobs.push(run('gzip', ['-9', '-n', '-c', path], { encoding: 'buffer', maxBuffer: 1 << 30 })
      .then(({ stdout }) => writeFileSync(`${path}.gz`, stdout)));
  written.add(`${name}.br`);
  written.add(`${name}.gz`);
}
await Promise.all(jobs);

for (const name of readdirSync(out)) if (!written.has(name)) rmSync(join(out, name), { recursive: true, force: true });
const total = (suffix) => Object.values(files).reduce((sum, f) => {
  const path = join(out, f.url + suffix);
  return sum + (existsSync(path) ? readFileSync(path).length : f.bytes);
}, 0);
console.log(`web: build ${version}: ${(total('') / 1e6).toFixed(2)} MB, ${(total('.br') / 1e6).toFixed(2)} MB as brotli, ` +
            `${(total('.gz') / 1e6).toFixed(2)} MB as gzip`);
