// The site's service worker: after the first visit every page, program and data file is
// answered from the cache, so the site works offline. The build writes the file list and
// the cache's name (a digest of the files): a new build is a new worker, which fills its
// own cache and then deletes the old one.
'use strict';

var CACHE = 'mode13-@VERSION@';
var FILES = /*@FILES@*/[];

// Every file is fetched afresh from the server (never from the browser's HTTP cache, which
// a host's caching headers may let keep the previous build's copy).
self.addEventListener('install', function(e) {
  e.waitUntil(caches.open(CACHE).then(function(cache) {
    return cache.addAll(FILES.map(function(f) { return new Request(f, {cache: 'reload'}); }));
  }).then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(e) {
  e.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(n) { return n.indexOf('mode13-') === 0 && n !== CACHE; })
        .map(function(n) { return caches.delete(n); }));
  }).then(function() { return self.clients.claim(); }));
});

// The site's files do not depend on the query (play.html?program=twirl is play.html).
self.addEventListener('fetch', function(e) {
  if (e.request.method !== 'GET') return;
  e.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(e.request, {ignoreSearch: true}).then(function(hit) {
      return hit || fetch(e.request);
    });
  }));
});
