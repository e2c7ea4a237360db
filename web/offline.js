// SPDX-License-Identifier: GPL-3.0-or-later
// The served page installs and plays offline: its service worker (sw.js) keeps the page and the module it
// runs. The one-file page, which carries its WebAssembly and may be opened from disk, leaves this
// script out. When a new version takes over while this page shows an older one, the page loads again if no game has
// begun, so the player meets the new version at once; a game under way plays on.
(function (root) {
  "use strict";
  const nav = root.navigator;
  if (!nav.serviceWorker || !/^https?:$/.test(root.location.protocol)) return;
  const hadVersion = Boolean(nav.serviceWorker.controller);

  nav.serviceWorker.register("sw.js").catch((e) => console.warn("vorlane: the page cannot be kept offline", e));

  // Called by page.js once the module runs: what it loaded is what to keep.
  function keepModule(files) {
    nav.serviceWorker.ready.then((registration) => {
      if (registration.active) registration.active.postMessage({ keep: files });
    });
  }

  nav.serviceWorker.addEventListener("controllerchange", () => {
    if (!hadVersion) return;  // the first visit: the worker only began keeping this same version
    const prompt = root.vorlanePrompt ? root.vorlanePrompt() : 0;
    const begun = root.vorlaneStatus && root.vorlaneStatus().ending === "running" && prompt > 1;
    if (!begun) root.location.reload();
  });

  root.vorlaneOffline = { keepModule };
})(typeof window !== "undefined" ? window : globalThis);
