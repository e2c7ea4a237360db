// SPDX-License-Identifier: GPL-3.0-or-later
// The page half of bench/web_phone.sh: the served page on a phone (390 x 844, touch, the CPU slowed four
// times by Chromium's throttling): the time to its first picture and the bytes the server sends on a first
// and on a later visit, then the time from a touch on a control to the key reaching the game.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.resolve(here, "../web/package.json"));
const { chromium } = require("playwright-core");
const { serve } = await import(path.resolve(here, "../web/serve.mjs"));

const runs = Number(process.env.RUNS ?? 3);
const taps = Number(process.env.TAPS ?? 20);
const slowdown = Number(process.env.CPU_SLOWDOWN ?? 4);
const server = await serve(process.env.VORLANE_WEB_DIR);
const browser = await chromium.launch({
  executablePath: fs.existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "chromium",
  headless: true, args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first picture is the first time the page puts the game's pixels on its canvas, in ms from the start of
// the navigation.
const firstPictureHook = () => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (!window.benchFirstPicture) window.benchFirstPicture = performance.now();
    return put.apply(this, args);
  };
};

async function phone() {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1,
                                             hasTouch: true, isMobile: true });
  await context.addInitScript(firstPictureHook);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
  return { context, page, cdp };
}

// A visit: the page loads until its first picture; the bytes are counted once what it fetches has settled
// (the service worker keeping the module too, where there is one).
async function visit(page, go) {
  const sent = server.served.bytes;
  await go();
  await page.waitForFunction(() => window.benchFirstPicture > 0, null, { timeout: 60000, polling: 50 });
  const ms = await page.evaluate(() => window.benchFirstPicture);
  await page.evaluate(async () => {
    if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return;
    for (let i = 0; i < 100 && (await caches.keys()).length !== 1; i++) await new Promise((r) => setTimeout(r, 50));
  });
  await sleep(1500);
  return { ms, bytes: server.served.bytes - sent };
}

const first = [], later = [];
for (let i = 0; i < runs; i++) {
  const { context, page } = await phone();
  first.push(await visit(page, () => page.goto(server.url)));
  later.push(await visit(page, () => page.reload()));
  await context.close();
}
const kib = (b) => (b / 1024).toFixed(1) + " KiB";
console.log(`first picture, phone, CPU /${slowdown}: first visit ${median(first.map((v) => v.ms)).toFixed(0)} ms, ` +
            `later visit ${median(later.map((v) => v.ms)).toFixed(0)} ms (median of ${runs})`);
console.log(`bytes sent by the server: first visit ${kib(median(first.map((v) => v.bytes)))}, ` +
            `later visit ${kib(median(later.map((v) => v.bytes)))}`);

// A touch to the key in the game: the Sound control at the menu (each tap types S), from the finger's event to
// the game having read the key out of its buffer.
for (const rate of [1, slowdown]) {
  const { context, page, cdp } = await phone();
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  await page.goto(server.url);
  const hasTouch = await page.evaluate(() => Boolean(window.vorlaneTouch));
  if (!hasTouch) {
    console.log(`touch to key, CPU /${rate}: the page has no touch controls`);
    await context.close();
    continue;
  }
  await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 60000 });
  for (let i = 0; i < 10 && (await page.evaluate(() => window.vorlanePrompt())) !== 2; i++) {
    await page.touchscreen.tap(195, 100);
    await sleep(1500);
  }
  const sound = await page.getByRole("button", { name: "Sound", exact: true }).boundingBox();
  await page.evaluate(() => {
    document.addEventListener("pointerdown", (e) => (window.benchTouchAt = e.timeStamp), true);
    document.addEventListener("keydown", (e) => (window.benchTouchAt = e.timeStamp), true);
  });
  // The same key from a keyboard, for comparison: what the game's own pace at the menu takes.
  const keyed = async () => {
    await page.keyboard.press("s");
  };
  const tapped = () => page.touchscreen.tap(sound.x + sound.width / 2, sound.y + sound.height / 2);
  for (const [how, press] of [["touch", tapped], ["keyboard", keyed]]) {
  const times = [];
  for (let i = 0; i < taps; i++) {
    const logged = await page.evaluate(() => window.vorlaneKeyLog.length);
    const waiting = page.evaluate((n) => new Promise((resolve) => {
      const turn = new MessageChannel();
      turn.port1.onmessage = () => {
        const s = window.vorlaneStatus();
        if (window.vorlaneKeyLog.length > n && s.pendingKeys === 0 && s.bufferedKeys === 0)
          resolve(performance.now() - window.benchTouchAt);
        else turn.port2.postMessage(0);
      };
      turn.port2.postMessage(0);
    }), logged);
    await press();
    times.push(await waiting);
    await sleep(100);
  }
  console.log(`${how} to key, CPU /${rate}: median ${median(times).toFixed(1)} ms, ` +
              `max ${Math.max(...times).toFixed(1)} ms (${taps} presses)`);
  }
  await context.close();
}
await browser.close();
await server.stop();
