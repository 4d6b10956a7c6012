// The service worker: keeps the page's files, so the page served over HTTP
// opens and works with the network gone. A new build names a new cache
// (the build's digest below), which replaces the old one.
const kCache = 'corvalis-@VERSION@';
const kFiles = [
  './', 'index.html', 'corvalis.js', 'corvalis.wasm', 'style.css', 'manifest.webmanifest',
  'icon-48.png', 'icon-128.png', 'icon-256.png', 'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles))
                    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                    .then((names) => Promise.all(names.filter((name) => name !== kCache)
                                                   .map((name) => caches.delete(name))))
                    .then(() => self.clients.claim()));
});

// The kept copy first: the files change only with a new build, which comes
// with a new service worker.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(kCache)
                      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
                      .then((kept) => kept || fetch(event.request)));
});
