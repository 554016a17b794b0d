// The service worker: keeps this build's files for the next visit and for playing offline.
// The page (index.html) is asked of the network first, so a new build is seen as soon as it is
// served; every other file carries its content hash in its name and never changes, so it comes
// from the cache. A new build's worker keeps its own files and drops the old build's.
const VERSION = @version@;
const FILES = @files@;
const CACHE = `ragbrawl-${VERSION}`;

self.addEventListener('install', (event) => {
  // The page registers the worker after its first frame, so these come from the HTTP cache.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('ragbrawl-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function page(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put('./', response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match('./');
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(page(request));
    return;
  }
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
