// A small static file server for the page (no dependencies): node web/serve.mjs DIR [--host H]
// [--port P]. Prints the address once it listens. Used by scripts/web and the browser test.
// Content-named files (name.<hash>.ext) never change: they are cached for a year. Everything else
// (index.html, sw.js) is revalidated on each visit through its ETag. A file's .br or .gz copy
// beside it is sent to a browser that takes that encoding.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.css': 'text/css; charset=utf-8',
};
const CONTENT_NAMED = /\.[0-9a-f]{12}\.[a-z]+$/;

function fileInfo(path) {
  try {
    const st = statSync(path);
    return st.isFile() ? st : null;
  } catch {
    return null;
  }
}

// The encodings the request accepts (q=0 refuses one), best first.
function acceptedEncodings(header) {
  const accepted = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...rest] = part.trim().toLowerCase().split(';');
    const q = rest.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return ['br', 'gzip'].filter((e) => accepted.has(e));
}

// onResponse(path, bytesSent, status), if given, hears of every response (the test counts bytes).
export function serve(dir, { host = '127.0.0.1', port = 0, onResponse = null } = {}) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    const st = fileInfo(file);
    if (!st || req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(st ? 405 : 404, { 'Content-Type': 'text/plain' }).end(st ? 'GET only\n' : 'not found\n');
      if (onResponse) onResponse(path, 0, st ? 405 : 404);
      return;
    }
    let sent = file, size = st.size, encoding = null;
    for (const e of acceptedEncodings(req.headers['accept-encoding'])) {
      const copy = fileInfo(`${file}.${e === 'gzip' ? 'gz' : 'br'}`);
      if (copy) {
        sent = `${file}.${e === 'gzip' ? 'gz' : 'br'}`;
        size = copy.size;
        encoding = e;
        break;
      }
    }
    const etag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
    const headers = {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Cache-Control': CONTENT_NAMED.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
      'ETag': etag,
      'Last-Modified': st.mtime.toUTCString(),
      'Vary': 'Accept-Encoding',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    const since = req.headers['if-modified-since'];
    const fresh = req.headers['if-none-match'] !== undefined
      ? req.headers['if-none-match'].split(',').some((t) => t.trim().replace(/^W\//, '') === etag)
      : since !== undefined && Math.floor(st.mtimeMs / 1000) <= Math.floor(Date.parse(since) / 1000);
    if (fresh) {
      res.writeHead(304, headers).end();
      if (onResponse) onResponse(path, 0, 304);
      return;
    }
    headers['Content-Length'] = size;
    res.writeHead(200, headers);
    if (onResponse) onResponse(path, req.method === 'HEAD' ? 0 : size, 200);
    if (req.method === 'HEAD') res.end();
    else createReadStream(sent).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const argv = process.argv.slice(2);
  const opt = (name, fallback) => {
    const i = argv.indexOf(name);
    return i >= 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
  };
  const dir = argv.find((a, i) => !a.startsWith('--') && (i === 0 || !argv[i - 1].startsWith('--'))) || 'build/web';
  const host = opt('--host', '127.0.0.1');
  const server = await serve(dir, { host, port: Number(opt('--port', 8017)) });
  const { port } = server.address();
  console.log(`ragbrawl: serving ${dir} at http://${host === '0.0.0.0' ? 'localhost' : host}:${port}/`);
  if (host === '0.0.0.0') {
    console.log('ragbrawl: on a phone in the same network, open http://<this machine\'s address>:' + port + '/');
    console.log('ragbrawl: (over plain http from another machine the browser keeps no offline copy: that needs https)');
  }
}
