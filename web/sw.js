// SPDX-License-Identifier: GPL-3.0-or-later
// The served page's service worker: it keeps the page, its scripts, its icons and the game's module in the
// browser, so that after one visit the page loads and plays with the network gone, and later visits fetch
// almost nothing. Each build names its own version (scripts/build-web.sh writes it and the list of files
// below); a new version fills a cache of its own, takes over at once and drops the old one, and the page
// then loads the new version (page.js reloads where no game has begun yet, else at the next load).
"use strict";
const version = "unbuilt";
const shell = [];    // the page and what it loads before the module
const modules = [];  // the game's module, kept once the page has run it
const cacheName = "vorlane-" + version;
const known = new Set([...shell, ...modules]);

// The file a request asks for, by its name beside the page ("" for the page itself), or null for anything
// else (a replay beside the page, another site).
function fileOf(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length);
  if (request.mode === "navigate" && (name === "" || name === "index.html")) return "index.html";
  return known.has(name) ? name : null;
}

// A new version's files come whole from the server ("reload"), never from the browser's own cache, whose
// copies may be the old version's; what the page has just loaded on a first visit is only checked with the
// server ("no-cache").
async function keep(cache, names, mode = "reload") {
  await Promise.all(names.map(async (name) => {
    const response = await fetch(new Request(name, { cache: mode }));
    if (!response.ok) throw new Error(name + ": " + response.status);
    await cache.put(name, response);
  }));
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // The module builds an older version kept are the ones this browser runs: the new version keeps them too.
    const used = new Set();
    let older = false;
    for (const name of await caches.keys()) {
      if (name === cacheName || !name.startsWith("vorlane-")) continue;
      older = true;
      for (const request of await (await caches.open(name)).keys()) {
        const file = new URL(request.url).pathname.split("/").pop();
        if (modules.includes(file)) used.add(file);
      }
    }
    // On a first visit the page has just fetched these itself: the server need only confirm them.
    await keep(cache, [...shell, ...used], older ? "reload" : "no-cache");
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name !== cacheName && name.startsWith("vorlane-")) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page names the module build it runs, once it runs: that build is kept for the next visits.
self.addEventListener("message", (event) => {
  const names = (event.data && event.data.keep) || [];
  const wanted = names.filter((n) => modules.includes(n));
  if (wanted.length === 0) return;
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    const missing = [];
    for (const n of wanted) if (!(await cache.match(n))) missing.push(n);
    await keep(cache, missing, "no-cache");
  })());
});

// What this version keeps comes from the cache, everything else from the network as usual. A kept file not
// yet in the cache is fetched and kept.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const name = fileOf(event.request);
  if (name === null) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const kept = await cache.match(name);
    if (kept) return kept;
    try {
      const response = await fetch(event.request);
      if (response.ok && response.type === "basic") await cache.put(name, response.clone());
      return response;
    } catch (e) {
      // The network gone while a new version is being kept: the file as an older version kept it.
      const older = await caches.match(name);
      if (older) return older;
      throw e;
    }
  })());
});
