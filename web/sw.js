// The page's service worker. It keeps every file the page needs in a cache named after the
// release (a digest of those files, written in when the page is built), taken whole on its
// first visit, so that a reload with no network starts the program; a new release installs its
// own cache and the old one goes. It answers from its own cache only, so it never serves a mix
// of releases. It also adds the cross-origin isolation headers, so that from the next visit on
// the program runs in its Web Worker.
'use strict';

const release = 'RELEASE';
const files = ['./', ...FILES];
const cacheName = `pelimora-${release}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('pelimora-') && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function isolated(response) {
  if (response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request))
    .then(isolated));
});
