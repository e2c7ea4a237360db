// SPDX-License-Identifier: GPL-3.0-or-later
// The picture's size and the full screen: the game's picture is the largest 4:3 rectangle its box holds, with
// black bars around it, whatever the window's shape, in full screen too (by the Full screen button or
// Alt+Enter), where the page fills the screen and the controls stay beside the picture.
(function (root) {
  "use strict";
  const doc = root.document;
  const canvas = doc.getElementById("screen");
  const box = doc.getElementById("picture");

  function fit() {
    const w = box.clientWidth, h = box.clientHeight;
    if (w <= 0 || h <= 0) return;
    // Whole CSS pixels, so that the picture's edges stay sharp.
    const width = Math.floor(Math.min(w, (h * 4) / 3));
    const height = Math.floor((width * 3) / 4);
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
  }
  if (root.ResizeObserver) new ResizeObserver(fit).observe(box);
  root.addEventListener("resize", () => root.requestAnimationFrame(fit));
  fit();

  const page = doc.documentElement;
  const canFill = () => typeof page.requestFullscreen === "function";
  function toggleFullScreen() {
    if (doc.fullscreenElement) doc.exitFullscreen().catch(() => {});
    else if (canFill()) page.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
  }
  const button = doc.getElementById("full-screen");
  if (!canFill()) button.hidden = true;  // a phone's browser without it (Safari on the iPhone)
  button.addEventListener("click", () => {
    toggleFullScreen();
    canvas.focus();
  });
  doc.addEventListener("fullscreenchange", () => {
    button.textContent = doc.fullscreenElement ? "Leave full screen" : "Full screen";
    fit();
  });
  // Alt+Enter fills the screen with the game, as on the desktop; F11 is the browser's own.
  doc.addEventListener("keydown", (event) => {
    if (event.altKey && event.key === "Enter") {
      event.preventDefault();
      toggleFullScreen();
    }
  });

  root.vorlaneLayout = { fit, toggleFullScreen };
})(typeof window !== "undefined" ? window : globalThis);
