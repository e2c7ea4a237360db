// SPDX-License-Identifier: GPL-3.0-or-later
// The browser build end to end, in headless Chromium: a replay played in the page ends in the same state as the
// headless run of the same replay; the page's keys arrive as the game's keys; a game started from the menu
// answers the arrow keys, pauses while the tab is hidden, reads the stored high-score table, and shows only the
// four colours of its palette with the status line on the bottom row; a link or a file far longer than any
// replay is refused before it fills the page's memory.
//
//   VORLANE_WEB_URL  the page, served from a loopback address (http://127.0.0.1:PORT/)
//   VORLANE_EXE      the native game, for the headless runs the replays are compared with
//   VORLANE_REPLAYS  folder of the page's replays (NAME.replay), also served beside the page under replays/
//   VORLANE_WEB_FILE the one-file page (vorlane.html), opened from disk
//   VORLANE_WEB_ONLY  a regular expression: only the cases it finds in their names run
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

const base = process.env.VORLANE_WEB_URL || "http://127.0.0.1:8000/";
const exe = process.env.VORLANE_EXE;
const replayDir = process.env.VORLANE_REPLAYS;
const singlePage = process.env.VORLANE_WEB_FILE;

// --- a small runner: named cases in order, a closing count, a non-zero exit on any failure.
const cases = [];
const test = (name, fn) => cases.push({ name, fn });
class Failure extends Error {}
function check(ok, what) {
  if (!ok) throw new Failure(what);
}

// --- PNG screenshots, decoded to RGBA (8-bit RGB or RGBA, not interlaced: what Chromium writes).
function decodePng(buffer) {
  let offset = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("ascii", offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      check(body[8] === 8 && body[12] === 0, "the screenshot is an 8-bit, non-interlaced PNG");
      colourType = body[9];
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  check(channels > 0, "the screenshot is an RGB or RGBA PNG");
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      out[(y * width + x) * 4] = line[x * channels];
      out[(y * width + x) * 4 + 1] = line[x * channels + 1];
      out[(y * width + x) * 4 + 2] = line[x * channels + 2];
      out[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return { width, height, rgba: out };
}

// --- the page
const browserArgs = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || chromiumOnPath(), headless: true, args: browserArgs,
});

function chromiumOnPath() {
  // Debian's /usr/bin/chromium is a wrapper script; the browser itself lies beside its libraries.
  if (fs.existsSync("/usr/lib/chromium/chromium")) return "/usr/lib/chromium/chromium";
  for (const dir of (process.env.PATH || "").split(":")) {
    const p = path.join(dir, "chromium");
    if (fs.existsSync(p)) return p;
  }
  throw new Error("chromium is not installed");
}

// Every page plays as in a browser that cannot suspend WebAssembly itself (JavaScript promise integration, which
// Firefox and Safari lack): the one module the page has must not need it.
async function withModuleWanted(context) {
  await context.addInitScript(() => {
    delete WebAssembly.Suspending;
    delete WebAssembly.promising;
  });
  return context;
}
const checkModule = async (page) =>
  check(await page.evaluate(() => typeof WebAssembly.Suspending === "undefined" && typeof createVorlane === "function"),
        "the page plays its one module with no promise integration in the browser");

async function openPage(query, { storage, init } = {}) {
  const context = await withModuleWanted(
    await browser.newContext({ viewport: { width: 960, height: 760 }, deviceScaleFactor: 1 }));
  if (init) await context.addInitScript(init);
  if (storage) await context.addInitScript((items) => {
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, storage);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(base + query);
  await page.waitForFunction(() => window.vorlaneStatus && window.vorlaneStatus().ending !== "loading" &&
                                   window.vorlaneState() !== null, null, { timeout: 20000 });
  await checkModule(page);
  return { page, context, errors };
}

const state = (page) => page.evaluate(() => window.vorlaneState());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the page has taken every key typed so far into the game (the game polls all the time it runs).
async function keysTaken(page) {
  await page.waitForFunction(() => {
    const s = window.vorlaneStatus();
    return s.pendingKeys === 0 && s.bufferedKeys === 0;
  }, null, { timeout: 5000 });
}

// Presses a key until what it should bring about has come: keys typed while the game discards its typeahead
// are lost, as on the real machine, so one press is not always enough.
async function pressUntil(page, key, reached, { tries = 5, waitMs = 2000 } = {}) {
  for (let i = 0; i < tries; i++) {
    await page.keyboard.press(key);
    await keysTaken(page);
    const until = Date.now() + waitMs;
    while (Date.now() < until) {
      if (reached(await state(page))) return;
      await sleep(50);
    }
  }
  throw new Failure(`pressing ${key} ${tries} times never brought the game where it should be`);
}

// From the story screen to room 1 of level 1: any key, then P and the level digit. Without a gamepad the run
// is on keyboard control from the start, with one on joystick control.
async function startGame(page, { keyboard }) {
  await pressUntil(page, "Space", (s) => s.screenMode === "graphics");
  check((await state(page)).state.keyboardControl === (keyboard ? 1 : 0),
        `a new run starts on ${keyboard ? "keyboard" : "joystick"} control`);
  for (let i = 0; ; i++) {
    await page.keyboard.press("p");
    await keysTaken(page);
    await sleep(200);
    try {
      await pressUntil(page, "1", (s) => s.state.room >= 1 && s.passes > 5, { tries: 1, waitMs: 3000 });
      return await state(page);
    } catch (e) {
      if (i === 2) throw e;
    }
  }
}

// The lines where two state dumps part, page first, headless second.
function differences(page, headless) {
  const a = page.split("\n"), b = headless.split("\n");
  const out = [];
  for (let i = 0; i < Math.max(a.length, b.length) && out.length < 20; i++)
    if (a[i] !== b[i]) out.push(`  page:     ${a[i]}\n  headless: ${b[i]}`);
  return out.join("\n");
}

// The options of a replay's "# args:" line as the page takes them: the stop options decide where the run ends;
// the dump options only say what the headless run writes.
function argsToQuery(args) {
  const words = args.trim().split(/\s+/).filter(Boolean);
  const query = [];
  for (let i = 0; i < words.length; i += 2) {
    const name = words[i].replace(/^--/, "");
    if (/^stop-(at-ms|after-passes|after-scene-passes)$/.test(name))
      query.push(`${name}=${encodeURIComponent(words[i + 1])}`);
    else check(/^dump-(state|screen|text|sound)$/.test(name), `the page runs a replay with '${words[i]}'`);
  }
  return query.join("&");
}

// --- the cases

const replays = replayDir && fs.existsSync(replayDir)
  ? fs.readdirSync(replayDir).filter((f) => f.endsWith(".replay")).sort() : [];

// The state dump of the native headless run of a replay text, with the options of `args`.
function headlessState(text, args = "") {
  check(exe && fs.existsSync(exe), "the native game (VORLANE_EXE) is there to compare with");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vorlane-web-"));
  try {
    fs.writeFileSync(path.join(dir, "replay.txt"), text);
    execFileSync(exe, ["--headless", "--replay", "replay.txt", "--dump-state", "state.json",
                       ...args.trim().split(/\s+/).filter(Boolean)], { cwd: dir, timeout: 60000 });
    return fs.readFileSync(path.join(dir, "state.json"), "utf8");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test("a replay run in the page ends in the headless run's state", async () => {
  check(replays.length > 0, "there are replays to play");
  for (const file of replays) {
    const text = fs.readFileSync(path.join(replayDir, file), "utf8");
    const args = text.startsWith("# args:") ? text.slice(7, text.indexOf("\n")) : "";
    const expected = headlessState(text, args);

    const query = ["replay=replays/" + encodeURIComponent(file), "fast", argsToQuery(args)].filter(Boolean);
    const { page, context, errors } = await openPage("?" + query.join("&"));
    const status = await page.evaluate(() => window.vorlaneFinished);
    check(status.ending === "stopped" || status.ending === "exit" || status.ending === "quit",
          `${file}: the page's run ended normally (${JSON.stringify(status)})`);
    const got = await page.evaluate(() => window.vorlaneStateText());
    check(got === expected, `${file}: the page ends in a different state than the headless run:\n` +
          differences(got, expected));
    check(errors.length === 0, `${file}: the page reported errors: ${errors.join("; ")}`);

    // The same replay picked from the page's file chooser plays the same game.
    if (file === replays[0]) {
      await page.locator("#replay-file").setInputFiles(path.join(replayDir, file));
      await page.waitForURL(/picked=/);
      await page.waitForFunction(() => window.vorlaneStatus && window.vorlaneStatus().ending !== "loading");
      await page.evaluate(() => window.vorlaneFinished);
      check(await page.evaluate(() => window.vorlaneStateText()) === expected,
            `${file}: picked from the file chooser, the replay ends in a different state`);
    }
    await context.close();
  }
});

test("captions put the oxygen warning into words over the page's picture while it sounds, and nowhere else", async () => {
  // The game over run's first oxygen warning sounds from 75370 ms for about 0.6 s; the run stops inside it.
  const file = "game_over.replay";
  check(replays.includes(file), `${file} is among the replays`);
  const shots = [];
  for (const captions of [false, true]) {
    const { page, context, errors } = await openPage(`?replay=replays/${file}&fast&stop-at-ms=75500`,
      { storage: { "vorlane.settings": JSON.stringify({ captions }) } });
    await page.evaluate(() => window.vorlaneFinished);
    shots.push(decodePng(await page.locator("#screen").screenshot()));
    check(errors.length === 0, "the page reported errors: " + errors.join("; "));
    await context.close();
  }
  const [plain, captioned] = shots;
  check(plain.width === captioned.width && plain.height === captioned.height, "both pictures are the same size");
  // The caption stands in a band along the bottom, above the status line (rows 176 to 188 of 200); the rest
  // of the picture is the game's own either way.
  let inBand = 0, outside = 0;
  for (let y = 0; y < plain.height; y++)
    for (let x = 0; x < plain.width; x++) {
      const i = (y * plain.width + x) * 4;
      if (plain.rgba[i] === captioned.rgba[i] && plain.rgba[i + 1] === captioned.rgba[i + 1] &&
          plain.rgba[i + 2] === captioned.rgba[i + 2]) continue;
      const row = (y * 200) / plain.height;
      if (row >= 175 && row < 189) inBand++;
      else outside++;
    }
  check(inBand > 100, `the caption is drawn along the bottom (${inBand} pixels differ there)`);
  check(outside === 0, `nothing else of the picture changes (${outside} pixels differ elsewhere)`);
});

test("the one-file page opened from disk plays a shared link in a fresh profile, and keeps its scores", async () => {
  check(singlePage && fs.existsSync(singlePage), "the one-file page (VORLANE_WEB_FILE) is there");
  const url = "file://" + singlePage;
  // Replays that run to their idle end, so that the link alone says where the run stops.
  const shared = replays.filter((f) => !fs.readFileSync(path.join(replayDir, f), "utf8").startsWith("# args:"));
  check(shared.length > 0, "there are replays without stop options to share");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorlane-profile-"));
  const fresh = await withModuleWanted(await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || chromiumOnPath(), headless: true, args: browserArgs,
  }));
  try {
    for (const file of shared) {
      const text = fs.readFileSync(path.join(replayDir, file), "utf8");
      const link = url + "#replay=" + zlib.deflateRawSync(Buffer.from(text)).toString("base64url");
      const page = await fresh.newPage();
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      // Played without waiting: the same link without ?fast plays at the game's own pace.
      await page.goto(link.replace("#", "?fast#"));
      const status = await page.evaluate(() => window.vorlaneFinished);
      await checkModule(page);
      check(status.ending === "stopped" || status.ending === "exit" || status.ending === "quit",
            `${file}: the shared link's run ended normally (${JSON.stringify(status)})`);
      const expected = headlessState(text);
      const got = await page.evaluate(() => window.vorlaneStateText());
      check(got === expected, `${file}: the shared link ends in a different state than the headless run:\n` +
            differences(got, expected));
      // The page makes the same kind of link itself, and it reads back as the same replay.
      const made = await page.evaluate((t) => window.vorlaneShareLink(t), text);
      check(made.startsWith(url + "#replay="), "the page's own link points at the file: " + made.slice(0, 80));
      const back = zlib.inflateRawSync(Buffer.from(made.slice(made.indexOf("#replay=") + 8), "base64url"));
      check(back.toString() === text, `${file}: the page's own link holds the replay`);
      check(errors.length === 0, `${file}: the page reported errors: ${errors.join("; ")}`);
      await page.close();
    }

    // Played from disk, the game keeps its high-score table in the browser's storage.
    const stored = ["DISK", " 77777 ", "B", " 4 ", "C", " 3 ", "D", " 2 ", "E", " 1 "].join("\r\n") + "\r\n";
    const page = await fresh.newPage();
    await page.goto(url);
    await page.evaluate((t) => localStorage.setItem("vorlane.HS", t), stored);
    await page.reload();
    await page.waitForFunction(() => window.vorlaneStatus && window.vorlaneStatus().ending !== "loading" &&
                                     window.vorlaneState() !== null, null, { timeout: 20000 });
    await pressUntil(page, "Space", (s) => s.screenMode === "graphics");
    const read = await state(page);
    check(read.highScores[0].name === "DISK" && read.highScores[0].score === 77777,
          "the page from disk reads the table kept in the browser: " + JSON.stringify(read.highScores));
  } finally {
    await fresh.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test("the page's keys reach the game as the PC keyboard gives them, the browser's own actions held back", async () => {
  // A replay's run ignores the player's keys, so any key can be pressed here without changing the game.
  const { page, context } = await openPage("?replay=replays/" + encodeURIComponent(replays[0] || "none") +
                                           "&fast&stop-at-ms=1");
  await page.evaluate(() => window.vorlaneFinished);
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener("keydown", (e) => window.prevented.push([e.key, e.defaultPrevented]));
  });
  const table = [
    ["Enter", "Enter"], ["Escape", "Esc"], ["Backspace", "Backspace"], ["Tab", "Tab"], ["Space", "Space"],
    ["ArrowUp", "Up"], ["ArrowDown", "Down"], ["ArrowLeft", "Left"], ["ArrowRight", "Right"],
    ["Home", "Home"], ["End", "End"], ["PageUp", "PgUp"], ["PageDown", "PgDn"], ["Insert", "Ins"],
    ["Delete", "Del"], ["F1", "F1"], ["F5", "F5"], ["F10", "F10"], ["p", "p"], ["Shift+P", "P"], ["3", "3"],
  ];
  for (const [press, name] of table) {
    await page.keyboard.press(press);
    const [log, prevented] = await page.evaluate(() => [window.vorlaneKeyLog.at(-1), window.prevented.at(-1)]);
    check(log === name, `${press} reaches the game as ${name}, not ${log}`);
    check(prevented && prevented[1] === true, `the browser's own action of ${press} is held back`);
  }
  const before = await page.evaluate(() => window.vorlaneKeyLog.length);
  await page.keyboard.press("Control+r");
  check(await page.evaluate(() => window.vorlaneKeyLog.length) === before, "Ctrl combinations stay the browser's");
  await context.close();
});

test("the high-score table kept by the browser is the one the game reads", async () => {
  const stored = ["ZORRO", " 99999 ", "B", " 4 ", "C", " 3 ", "D", " 2 ", "E", " 1 "].join("\r\n") + "\r\n";
  const { page, context } = await openPage("", { storage: { "vorlane.HS": stored } });
  await pressUntil(page, "Space", (s) => s.screenMode === "graphics");
  const first = await state(page);
  check(first.highScores[0].name === "ZORRO" && first.highScores[0].score === 99999,
        "the game reads the stored table: " + JSON.stringify(first.highScores));
  await context.close();

  // A table the game cannot read is kept aside and a fresh one written: both writes reach the browser's storage.
  const spoilt = await openPage("", { storage: { "vorlane.HS": "JUNK\r\n" } });
  await pressUntil(spoilt.page, "Space", (s) => s.screenMode === "graphics");
  const [kept, aside] = await spoilt.page.evaluate(() =>
    [localStorage.getItem("vorlane.HS"), localStorage.getItem("vorlane.HS.bak")]);
  check(aside === "JUNK\r\n", "the unreadable table is kept aside as HS.bak: " + JSON.stringify(aside));
  const lines = (kept || "").split("\r\n");
  check(lines.length === 11 && lines[10] === "" && Number(lines[1]) > 0,
        "a fresh table of ten lines replaces it: " + JSON.stringify(kept));
  await spoilt.context.close();
});

test("a game started from the menu walks on the arrow keys and shows the four-colour screen", async () => {
  const { page, context, errors } = await openPage("");

  const start = await startGame(page, { keyboard: true });

  // The title tune, laid on the audio clock note after note without gaps or overlaps.
  const tune = await page.evaluate(() => window.vorlaneSoundLog.slice(0, 24));
  check(tune.length >= 24 && tune.some((e) => e.kind === 0), "the title tune reaches the page's audio");
  for (let i = 1; i < tune.length; i++)
    check(Math.abs(tune[i].t - tune[i - 1].end) < 0.002,
          `entry ${i} of the title tune starts as the one before it ends (${tune[i - 1].end} -> ${tune[i].t})`);
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction((x) => window.vorlaneState().state.playerX > x, start.state.playerX,
                             { timeout: 5000 }).catch(() => {});
  const walked = await state(page);
  check(walked.state.playerX > start.state.playerX,
        `the man walks on the Right arrow (playerX stays ${start.state.playerX})`);

  // The screen as the player sees it: nothing but the palette, and the status line on the bottom text row.
  const text = await page.evaluate(() => window.vorlaneText());
  const rows = text.split("\n");
  check(rows[24] && rows[24].trim() !== "", "the status line (text row 25) holds text: " + JSON.stringify(rows[24]));
  const shot = decodePng(await page.locator("#screen").screenshot());
  const palette = new Set(["0,0,0", "85,255,255", "255,85,255", "255,255,255"]);
  const seen = new Map();
  let statusLit = 0;
  for (let y = 0; y < shot.height; y++)
    for (let x = 0; x < shot.width; x++) {
      const i = (y * shot.width + x) * 4;
      const c = `${shot.rgba[i]},${shot.rgba[i + 1]},${shot.rgba[i + 2]}`;
      seen.set(c, (seen.get(c) || 0) + 1);
      if (y >= Math.ceil(shot.height * 24 / 25) && c !== "0,0,0") statusLit++;
    }
  const strange = [...seen.keys()].filter((c) => !palette.has(c));
  check(strange.length === 0, "only the four palette colours are shown, not " + strange.slice(0, 5).join(" / "));
  check(seen.size >= 2, "the screen shows more than one colour");
  check(statusLit > 0, "the bottom row of the screenshot shows the status line");

  // Game time keeps to the wall clock: never ahead of it, and not far behind on an idle machine.
  const wall0 = Date.now();
  const clock0 = (await state(page)).clockMs;
  await sleep(1500);
  const clock1 = (await state(page)).clockMs;
  const wallMs = Date.now() - wall0;
  check(clock1 - clock0 <= wallMs + 100 && clock1 - clock0 >= wallMs * 0.6,
        `game time moves with the wall clock (${clock1 - clock0} ms of game time in ${wallMs} ms)`);

  // A hidden tab holds the game still; shown again, it goes on.
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await sleep(300);
  const held = (await state(page)).clockMs;
  await sleep(800);
  check((await state(page)).clockMs === held, "game time stands still while the tab is hidden");
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await page.waitForFunction((t) => window.vorlaneState().clockMs > t, held, { timeout: 3000 });

  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("a gamepad stands in for the joystick: pushed right, the man walks right", async () => {
  const { page, context, errors } = await openPage("", {
    init: () => {
      const released = { pressed: false, value: 0 };
      window.testPad = { connected: true, axes: [0, 0], buttons: Array.from({ length: 16 }, () => released) };
      Object.defineProperty(navigator, "getGamepads", { value: () => [null, window.testPad] });
    },
  });
  const start = await startGame(page, { keyboard: false });
  check(start.state.keyboardControl === 0, "a new run is on joystick control");
  await page.evaluate(() => (window.testPad.axes = [1, 0]));
  await page.waitForFunction((x) => window.vorlaneState().state.playerX > x, start.state.playerX,
                             { timeout: 5000 }).catch(() => {});
  const pushed = await state(page);
  check(pushed.state.playerX > start.state.playerX,
        `the man walks right with the stick pushed right (playerX ${start.state.playerX} -> ${pushed.state.playerX})`);
  check(pushed.state.stickX > 120, "the stick pushed all the way reads past the right threshold: " + pushed.state.stickX);
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("a run played in the page is kept from its start and replays headless to the page's state; " +
     "with hold-to-walk the man stops as the key is let go", async () => {
  const { page, context, errors } = await openPage("", {
    storage: { "vorlane.settings": JSON.stringify({ holdToWalk: true, control: "auto" }) },
  });
  const start = await startGame(page, { keyboard: true });
  await page.keyboard.down("ArrowRight");
  await page.waitForFunction((x) => window.vorlaneState().state.playerX > x + 3, start.state.playerX,
                             { timeout: 5000 });
  await page.keyboard.up("ArrowRight");
  await page.waitForFunction(() => window.vorlaneState().state.stepX === 0, null, { timeout: 3000 });
  const stopped = (await state(page)).state.playerX;
  await sleep(500);
  const later = await state(page);
  check(later.state.playerX === stopped && stopped > start.state.playerX,
        `the man walked and stopped where the key was let go (${start.state.playerX} -> ${stopped} -> ` +
        `${later.state.playerX})`);

  // Held with the Pause key, the page says which key goes on; the run's recording is in the database.
  await page.keyboard.press("Pause");
  await page.waitForFunction(() => document.getElementById("notice").textContent.includes("goes on"));
  const notice = await page.locator("#notice").textContent();
  check(/Pause or P goes on/.test(notice), "the pause notice names the keys that go on: " + notice);
  const held = await page.evaluate(() => window.vorlaneStateText());
  const name = await page.evaluate(() => window.vorlaneRecording().name);
  await page.waitForFunction(async (n) => {
    const run = await window.vorlaneRuns.get(n);
    return run && run.text === window.vorlaneRecording().text;
  }, name, { timeout: 5000 });
  const text = await page.evaluate((n) => window.vorlaneRuns.get(n).then((r) => r.text), name);
  check(/^# vorlane recording\n/.test(text) && /\n0 control keyboard\n/.test(text),
        "the recording says what it is and how the run started:\n" + text.slice(0, 300));
  check(/\n\d+ key Ins\n/.test(text), "the stop typed by hold-to-walk is recorded at the millisecond it is read:\n" + text);
  const passes = JSON.parse(held).passes;
  const expected = headlessState(text, `--stop-after-passes ${passes}`);
  check(held === expected, "the recording replays headless to the page's state:\n" + differences(held, expected));
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("a replay watched in the page seeks back and on to the next lost man, showing what the headless run shows",
     async () => {
  const file = "stick.replay";
  const text = fs.readFileSync(path.join(replayDir, file), "utf8");
  const { page, context, errors } = await openPage("?replay=replays/" + file);
  const transport = (key) => page.keyboard.press(key);
  for (const f of ["f", "f", "f"]) await transport(f);  // x2, x4, x16
  await page.waitForFunction(() => window.vorlaneState().passes > 600, null, { timeout: 20000 });
  await transport("Space");  // held
  await sleep(200);
  const before = await state(page);
  await transport("ArrowLeft");  // back 5 s of game time, run again from the start to there
  await page.waitForFunction((t) => window.vorlaneState().clockMs < t, before.clockMs, { timeout: 10000 });
  await sleep(300);
  const there = await page.evaluate(() => window.vorlaneStateText());
  const at = JSON.parse(there).clockMs;
  check(at >= before.clockMs - 5000 && at < before.clockMs - 4900, `back 5 s from ${before.clockMs} lands at ${at}`);
  const expected = headlessState(text, `--stop-at-ms ${before.clockMs - 5000}`);
  check(there === expected, "after a seek back the page shows the headless run's state:\n" +
        differences(there, expected));

  // One pass forward, then on to the next lost man.
  await transport(".");
  await page.waitForFunction((p) => window.vorlaneState().passes === p + 1, JSON.parse(there).passes,
                             { timeout: 5000 });
  const men = JSON.parse(there).state.men;
  await transport("m");
  // Found, the page goes back to 3 s before the last pass he plays, as the window does, and holds there.
  for (let last = -1, until = Date.now() + 20000; ; ) {
    await sleep(300);
    const now = (await state(page)).clockMs;
    if (now === last && now > JSON.parse(there).clockMs + 100) break;
    check(Date.now() < until, "the search for the next lost man comes to rest");
    last = now;
  }
  const found = await page.evaluate(() => window.vorlaneStateText());
  const foundAt = JSON.parse(found);
  check(foundAt.state.men === men, `the search for the next lost man holds before he is lost (${foundAt.state.men})`);
  const foundExpected = headlessState(text, `--stop-after-passes ${foundAt.passes}`);
  check(found === foundExpected, "where the search lands the page shows the headless run's state:\n" +
        differences(found, foundExpected));
  await transport("Space");
  await page.waitForFunction((m) => window.vorlaneState().state.men === m - 1, men, { timeout: 20000 });
  const lost = await state(page);
  check(lost.clockMs - foundAt.clockMs >= 3000 && lost.clockMs - foundAt.clockMs < 10000,
        `the man is lost 3 s of game time and his death scene after the landing (${foundAt.clockMs} to ${lost.clockMs})`);
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("a replay watched to its end says so in the strip as the window does, until a seek takes it back", async () => {
  const { page, context, errors } = await openPage("?replay=replays/walk.replay");
  const strip = () => page.locator("#clock").textContent();
  for (const f of ["f", "f", "f"]) await page.keyboard.press(f);  // x16
  await page.waitForFunction(() => /end of the recording/.test(document.getElementById("clock").textContent),
                             null, { timeout: 20000 });
  check(!/pass \d/.test(await strip()), "at the end the words stand in place of the pass: " + await strip());
  await page.keyboard.press("Home");  // back to the start: playing again
  await page.waitForFunction(() => /pass \d/.test(document.getElementById("clock").textContent), null,
                             { timeout: 5000 });
  check(!/end of the recording/.test(await strip()), "after a seek back the strip shows the pass again");
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("the page's database keeps the game's own count of the newest runs, and every run that scored", async () => {
  // 52 runs that scored nothing and one old run that scored, put in the database before the page opens again.
  const { page, context, errors } = await openPage("");
  await page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open("vorlane", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("runs", { keyPath: "name" });
    request.onsuccess = () => {
      const t = request.result.transaction("runs", "readwrite");
      const store = t.objectStore("runs");
      for (let i = 0; i < 52; i++) store.put({ name: `vorlane-2020-01-01-${100000 + i}.replay`, text: "", scored: false });
      store.put({ name: "vorlane-2019-01-01-000000.replay", text: "", scored: true });
      t.oncomplete = () => { request.result.close(); resolve(); };
      t.onerror = () => reject(t.error);
    };
  }));
  await page.reload();
  let names = [];
  for (const until = Date.now() + 10000; Date.now() < until; await sleep(200)) {
    names = await page.evaluate(() => window.vorlaneRuns ? window.vorlaneRuns.all() : []).then(
      (runs) => runs.map((r) => r.name).sort());
    if (names.length > 0 && names.length <= 51) break;
  }
  check(names.length === 51 && names[0] === "vorlane-2019-01-01-000000.replay" &&
        names[1] === "vorlane-2020-01-01-100002.replay",
        `the newest 50 and the run that scored are kept: ${names.length} runs, from ${names.slice(0, 2)}`);
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

// --- a phone: touch alone, the page kept offline, and a page that never strands a player.

// A phone's page: 390 x 844 CSS pixels with touch, portrait (or landscape), and a session to put fingers on it.
async function openPhone(query, { landscape = false, storage, url = base, wait = true } = {}) {
  const viewport = landscape ? { width: 844, height: 390 } : { width: 390, height: 844 };
  const context = await withModuleWanted(
    await browser.newContext({ viewport, deviceScaleFactor: 1, hasTouch: true, isMobile: true }));
  if (storage) await context.addInitScript((items) => {
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, storage);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url + query);
  if (wait) await page.waitForFunction(() => window.vorlaneStatus && window.vorlaneState && window.vorlaneState() !== null,
                                       null, { timeout: 20000 });
  const cdp = await context.newCDPSession(page);
  return { page, context, errors, cdp };
}

const prompts = { anyKey: 1, menu: 2, levelChoice: 3, nameEntry: 4, inGame: 5 };
const promptNow = (page) => page.evaluate(() => window.vorlanePrompt());
const control = (page, name) => page.getByRole("button", { name, exact: true });
async function centreOf(page, name) {
  const box = await control(page, name).boundingBox();
  check(box, `the ${name} control is shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
// Fingers down, moved or lifted: `points` are all the fingers on the glass after the event, as a touch screen
// reports them.
const touch = (cdp, type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });

// Taps a control (or the picture) until the game has come where it should: a key typed while the game
// discards its typeahead is lost, as on the real machine.
async function tapUntil(page, target, reached, what) {
  for (let i = 0; i < 6; i++) {
    const at = target === "picture" ? await (async () => {
      const b = await page.locator("#screen").boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    })() : await centreOf(page, target);
    await page.touchscreen.tap(at.x, at.y);
    const until = Date.now() + 1500;
    while (Date.now() < until) {
      if (await reached()) return;
      await sleep(50);
    }
  }
  throw new Failure(`tapping ${target} never brought the game ${what}`);
}

// From the story screen to room 1 by taps alone: the picture, Play, Level 1.
async function tapIntoRoom1(page) {
  check(await page.evaluate(() => document.body.classList.contains("touch")), "a touch screen shows the controls");
  await tapUntil(page, "picture", async () => (await promptNow(page)) === prompts.menu, "to the menu");
  await tapUntil(page, "Play", async () => (await promptNow(page)) === prompts.levelChoice, "to the level prompt");
  await tapUntil(page, "Level 1", async () => {
    const s = await state(page);
    return s.state.room >= 1 && s.passes > 5;
  }, "into room 1");
  return state(page);
}

// Every control shown lies inside the viewport and nothing scrolls; the touch controls are 48 CSS pixels or more
// across, and the picture is 4:3.
async function checkFits(page, where) {
  const report = await page.evaluate(() => {
    const out = [];
    for (const b of document.querySelectorAll("button")) {
      if (!b.offsetParent && getComputedStyle(b).position !== "fixed") continue;
      const r = b.getBoundingClientRect();
      const name = b.getAttribute("aria-label") || b.title || b.textContent;
      if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
        out.push(`${name} lies outside (${Math.round(r.left)},${Math.round(r.top)}-${Math.round(r.right)},${Math.round(r.bottom)})`);
      if (b.closest(".touch-controls") && (r.width < 48 || r.height < 48))
        out.push(`${name} is ${r.width} x ${r.height}`);
    }
    const s = document.scrollingElement;
    if (s.scrollHeight > innerHeight || s.scrollWidth > innerWidth) out.push("the page scrolls");
    const c = document.getElementById("screen").getBoundingClientRect();
    if (Math.abs(c.width / c.height - 4 / 3) > 0.02) out.push(`the picture is ${c.width} x ${c.height}`);
    return out;
  });
  check(report.length === 0, `${where}: ${report.join("; ")}`);
}

// The lost game of the touch route plays in a page of its own, at four times the pace, while the other cases
// run: three men lost to the oxygen take a minute and more. Its table has a fifth place that any score beats.
let lostGame = null;
// It runs first of all the cases.
cases.unshift({ name: "a phone starts a game that will be lost, by taps alone", fn: async () => {
  const table = ["A", " 9 ", "B", " 8 ", "C", " 7 ", "D", " 6 ", "E", " -1 "].join("\r\n") + "\r\n";
  lostGame = await openPhone("?speed=400", { storage: { "vorlane.HS": table } });
  await tapIntoRoom1(lostGame.page);
} });

test("a touch-only player goes from the story screen into room 1, walks right and jumps with two fingers, " +
     "and every control fits the phone in both orientations", async () => {
  const { page, context, errors, cdp } = await openPhone("");
  await checkFits(page, "portrait, the story screen");
  const start = await tapIntoRoom1(page);
  await checkFits(page, "portrait, in play");
  const right = await centreOf(page, "Right");
  const jump = await centreOf(page, "Jump");
  // One finger holds Right: the man walks as long as it stays, and stops where it lets go (the touch
  // hold-to-walk).
  await touch(cdp, "touchStart", [{ x: right.x, y: right.y, id: 1 }]);
  await page.waitForFunction((x) => window.vorlaneState().state.playerX > x + 3, start.state.playerX,
                             { timeout: 5000 });
  await touch(cdp, "touchEnd", []);
  await page.waitForFunction(() => window.vorlaneState().state.stepX === 0, null, { timeout: 5000 });
  const stopped = (await state(page)).state.playerX;
  await sleep(400);
  check((await state(page)).state.playerX === stopped, "the man stays where the finger let go");
  check(stopped > start.state.playerX, `the man walked right (${start.state.playerX} -> ${stopped})`);
  // Walking again, a second finger on Jump while the first still holds Right: a jump to the right.
  await touch(cdp, "touchStart", [{ x: right.x, y: right.y, id: 1 }]);
  await page.waitForFunction((x) => window.vorlaneState().state.playerX > x, stopped, { timeout: 5000 });
  const before = await state(page);
  await touch(cdp, "touchStart", [{ x: right.x, y: right.y, id: 1 }, { x: jump.x, y: jump.y, id: 2 }]);
  await page.waitForFunction((y) => window.vorlaneState().state.playerY < y - 3, before.state.playerY,
                             { timeout: 5000 });
  const up = await state(page);
  check(up.state.playerX > before.state.playerX, "the man jumps to the right, walking and jumping together");
  await touch(cdp, "touchEnd", [{ x: right.x, y: right.y, id: 1 }]);
  await touch(cdp, "touchEnd", []);
  const log = await page.evaluate(() => window.vorlaneKeyLog.join(" "));
  check(/Right Right Space/.test(log), "Right, Right again, then Space reached the game: " + log);

  // The pad's corners hold two keys, a diagonal; a finger sliding onto a corner adds the key it lacked.
  const padBox = await page.locator("#touch-pad").boundingBox();
  const cell = (column, row) => ({ x: padBox.x + padBox.width * (column + 0.5) / 3,
                                   y: padBox.y + padBox.height * (row + 0.5) / 3, id: 3 });
  const strokes = [
    [[cell(0, 0)], "Left Up"], [[cell(2, 0)], "Right Up"], [[cell(0, 2)], "Left Down"],
    [[cell(2, 2)], "Right Down"], [[cell(2, 1), cell(2, 0)], "Right Up"], [[cell(1, 0), cell(0, 0)], "Up Left"],
  ];
  for (const [[first, ...moves], keys] of strokes) {
    const logged = await page.evaluate(() => window.vorlaneKeyLog.length);
    await touch(cdp, "touchStart", [first]);
    for (const m of moves) await touch(cdp, "touchMove", [m]);
    await touch(cdp, "touchEnd", []);
    const typed = await page.evaluate((n) => window.vorlaneKeyLog.slice(n).join(" "), logged);
    check(typed === keys, `a stroke over the pad types ${keys}, not ${typed}`);
  }

  // Turned on its side, the controls stand beside the picture and still fit.
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(200);
  await checkFits(page, "landscape, in play");
  const pad = await page.locator("#touch-pad").boundingBox();
  const picture = await page.locator("#screen").boundingBox();
  check(pad.x + pad.width <= picture.x + 1, "in landscape the pad is left of the picture");
  // A keyboard's key hides the touch controls.
  await page.keyboard.press("Pause");
  await page.keyboard.press("Pause");
  check(!(await page.evaluate(() => document.body.classList.contains("touch"))), "a key hides the touch controls");
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();
});

test("a watched replay's bar fits a phone and answers taps; the desktop bar keeps every button on screen",
     async () => {
  const { page, context, errors } = await openPhone("?replay=replays/walk.replay", { wait: false });
  await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 20000 });
  await page.touchscreen.tap(10, 10);  // touched: the bar's buttons grow to finger size
  for (const [w, h] of [[390, 844], [844, 390]]) {
    await page.setViewportSize({ width: w, height: h });
    await sleep(150);
    await checkFits(page, `the replay bar at ${w} x ${h}`);
  }
  const x2 = await centreOf(page, "x2");
  await page.touchscreen.tap(x2.x, x2.y);
  check(await control(page, "x2").getAttribute("aria-pressed") === "true",
        "a tap on x2 plays the replay twice as fast");
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();

  const desk = await withModuleWanted(await browser.newContext({ viewport: { width: 1024, height: 700 } }));
  const wide = await desk.newPage();
  await wide.goto(base + "?replay=replays/walk.replay");
  await wide.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 20000 });
  await checkFits(wide, "the replay bar at 1024 x 700");
  await desk.close();
});

test("a link or a file that holds no replay, or a browser without WebAssembly, says so in one sentence; " +
     "Play starts an ordinary game", async () => {
  const text = fs.readFileSync(path.join(replayDir, "walk.replay"), "utf8");
  const link = zlib.deflateRawSync(Buffer.from(text)).toString("base64url");
  const table = [
    ["#replay=", /link.s replay is damaged/],
    ["#replay=" + link.slice(0, link.length >> 1), /link.s replay is damaged/],
    ["#replay=%%%not-base64!!", /link.s replay is damaged/],
    ["?replay=replays/missing.replay", /cannot be read/],
    ["?replay=manifest.webmanifest", /is not a replay/],
  ];
  for (const [query, sentence] of table) {
    const { page, context, errors } = await openPhone(query, { wait: false });
    await page.waitForFunction(() => window.vorlaneFinished && document.querySelector("#notice button"), null,
                               { timeout: 20000 });
    const notice = (await page.locator("#notice").textContent()).replace(/Play$/, "");
    check(sentence.test(notice) && notice.split(/[.!?](\s|$)/).filter((s) => s && s.trim()).length === 1,
          `${query.slice(0, 30)}: one clear sentence, not ${JSON.stringify(notice)}`);
    check(!(await page.locator("#transport").isVisible()), `${query.slice(0, 30)}: no replay buttons that do nothing`);
    check(errors.length === 0, `${query.slice(0, 30)}: the page reported errors: ${errors.join("; ")}`);
    if (query === table[1][0]) {
      await control(page, "Play").click();
      await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null &&
                                       window.vorlanePrompt() === 1, null, { timeout: 20000 });
      check(!/[?#]/.test(page.url()), "Play opens the page itself: " + page.url());
    }
    await context.close();
  }
  const bare = await withModuleWanted(await browser.newContext());
  await bare.addInitScript(() => delete window.WebAssembly);
  const page = await bare.newPage();
  await page.goto(base);
  await page.waitForFunction(() => document.getElementById("notice").textContent !== "", null, { timeout: 10000 });
  check(/cannot run the game: it has no WebAssembly/.test(await page.locator("#notice").textContent()),
        "without WebAssembly the page says so");
  await bare.close();
});

// Deflate (raw) of a replay line repeated until `size` bytes of it have come out: a link that small holds
// hundreds of times as much text.
async function deflateBomb(size, line = "p1 key a\n") {
  const block = Buffer.from(line.repeat(Math.ceil((1 << 20) / line.length)));
  const deflate = zlib.createDeflateRaw({ level: 9 });
  const out = [];
  let made = 0;
  deflate.on("data", (c) => {
    out.push(c);
    made += c.length;
  });
  while (made < size) if (!deflate.write(block)) await once(deflate, "drain");
  deflate.end();
  await once(deflate, "end");
  return Buffer.concat(out);
}

// What the page holds in memory: the JavaScript heap, the browser's own objects and every ArrayBuffer (the
// module's memory among them).
async function pageMemory(page) {
  const cdp = await page.context().newCDPSession(page);
  const h = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return h.usedSize + (h.embedderHeapUsedSize || 0) + (h.backingStorageSize || 0);
}

test("a link, a fetched replay or a dropped file longer than any replay is refused within the page's bound, " +
     "in one sentence with Play; Share says when a replay is too long for a link; a recording stops at the " +
     "bound; a real link and a picked replay of 6 MB still play", async () => {
  const bomb = await deflateBomb(750000);
  const longLine = zlib.deflateRawSync(Buffer.from("100 key Enter\n# " + "x".repeat(4095) + "\n200 key c\n"));
  const huge = path.join(replayDir, "huge.replay");
  fs.writeFileSync(huge, "1 key a\n".repeat(9 * 131072));
  // A file of 50 MB dropped on a page that plays: made in the page from one piece of 1 MiB.
  const drop = async (page) => {
    const dropped = await page.evaluateHandle(() => {
      const piece = new Blob(["1 key a\n".repeat(131072)]);
      const d = new DataTransfer();
      d.items.add(new File(Array(50).fill(piece), "big.replay"));
      return d;
    });
    await page.dispatchEvent("body", "drop", { dataTransfer: dropped });
  };
  const table = [
    [`a link of ${bomb.length * 4 / 3 >> 10} KiB`, "#replay=" + bomb.toString("base64url"),
     /^This link.s replay is longer than any replay this game plays \(more than 8.MiB\)\.$/],
    ["a link with a line too long", "#replay=" + longLine.toString("base64url"),
     /^Line 2 of this link.s replay is longer than 4096 bytes, so it is not a replay this game can play\.$/],
    ["a fetched replay of 9 MiB", "?replay=replays/huge.replay", /^The replay .replays\/huge\.replay. is longer than/],
    ["a dropped file of 50 MB", drop, /^.big\.replay. is longer than any replay this game plays/],
  ];
  try {
    for (const [what, open, sentence] of table) {
      const context = await withModuleWanted(await browser.newContext());
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      if (typeof open === "string") {
        await page.goto(base + open);
      } else {
        await page.goto(base);
        await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 20000 });
        await open(page);
      }
      await page.waitForFunction(() => document.querySelector("#notice button"), null, { timeout: 20000 });
      const notice = (await page.locator("#notice").textContent()).replace(/Play$/, "");
      check(sentence.test(notice), `${what}: one clear sentence, not ${JSON.stringify(notice)}`);
      const memory = await pageMemory(page);
      check(memory < 100e6, `${what}: the page holds ${Math.round(memory / 1e6)} MB after refusing it`);
      if (typeof open === "string") {
        const readMs = await page.evaluate(() => window.vorlaneTiming.replayReadMs);
        check(readMs > 0 && readMs < 1000, `${what}: refused after ${Math.round(readMs)} ms of reading`);
      } else {
        // The game under the sentence is held until Play.
        const held = (await state(page)).clockMs;
        await sleep(400);
        check((await state(page)).clockMs === held, `${what}: the game is held under the sentence`);
      }
      check(errors.length === 0, `${what}: the page reported errors: ${errors.join("; ")}`);
      await context.close();
    }
  } finally {
    fs.rmSync(huge, { force: true });
  }

  // A real shared link plays to the headless run's end; the page's Share refuses a text over the bound, and one
  // whose link would be longer than browsers take.
  const text = fs.readFileSync(path.join(replayDir, "walk.replay"), "utf8");
  const { page, context, errors } =
    await openPage("?fast#replay=" + zlib.deflateRawSync(Buffer.from(text)).toString("base64url"));
  const status = await page.evaluate(() => window.vorlaneFinished);
  check(status.ending === "stopped" || status.ending === "exit", `the real link's run ended normally (${status.ending})`);
  const expected = headlessState(text);
  const got = await page.evaluate(() => window.vorlaneStateText());
  check(got === expected, "the real link ends in a different state than the headless run:\n" + differences(got, expected));
  const refusals = await page.evaluate(async () => {
    let seed = 1;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const lines = [];
    for (let i = 0; i < 150000; i++) lines.push(`${random() % 100000000} key ${String.fromCharCode(33 + random() % 90)}`);
    const refusal = (t) => window.vorlaneShareLink(t).then(() => "shared", (e) => e.message);
    return [await refusal(lines.join("\n")), await refusal("1 key a\n".repeat(1 << 20) + "2 key b\n")];
  });
  check(/^This replay is too long to share as a link \(\d+ characters, and browsers take 1048576\): Download/.test(refusals[0]),
        "a replay whose link browsers would cut is not shared: " + refusals[0]);
  check(/^This replay is longer than any replay this game plays/.test(refusals[1]),
        "a replay over the bound is not shared: " + refusals[1]);
  // A run's recording stops growing at the bound, on a whole line.
  const recorded = await page.evaluate(() => {
    const r = window.vorlaneRuns.recorder(() => false);
    for (let i = 0; i < 1200000; i++) r.line(`${i} key a`);
    return [r.run.text.length, r.run.text.endsWith("\n"), window.vorlaneBounded.maxReplayBytes];
  });
  check(recorded[0] <= recorded[2] && recorded[0] > recorded[2] - 20 && recorded[1],
        `a run's recording stops at the bound on a whole line (${recorded[0]} of ${recorded[2]} bytes)`);
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();

  // A picked replay of 6 MB, more than the browser's session storage holds as text, still plays.
  const long = path.join(os.tmpdir(), `vorlane-long-${process.pid}.replay`);
  const events = Array.from({ length: 380000 }, (_, i) => `${1000 + i * 7} key ${i % 2 ? "Left" : "Right"}`);
  fs.writeFileSync(long, "100 key Enter\n" + events.join("\n") + "\n");
  try {
    const picking = await openPage("");
    await picking.page.locator("#replay-file").setInputFiles(long);
    await picking.page.waitForURL(/picked=/);
    await picking.page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null &&
                                             window.vorlaneState().clockMs > 2000, null, { timeout: 20000 });
    check((await picking.page.evaluate(() => window.vorlaneStatus().ending)) === "running",
          "the picked replay of 6 MB plays");
    check(picking.errors.length === 0, "the page reported errors: " + picking.errors.join("; "));
    await picking.context.close();
  } finally {
    fs.rmSync(long, { force: true });
  }
});

test("Esc at the menu ends the run and the page begins again at the story screen, keeping no run; " +
     "the page is named, announces its notices and every button is reached by the keyboard", async () => {
  const { page, context, errors } = await openPage("");
  await page.evaluate(() => window.vorlaneRuns.all()).then((runs) => check(runs.length === 0, "no run kept yet"));
  await pressUntil(page, "Space", (s) => s.screenMode === "graphics");
  const reloaded = page.waitForEvent("load", { timeout: 10000 });
  await page.keyboard.press("Escape");
  check(await page.locator("#notice").getAttribute("role") === "status", "notices go to a live region");
  await reloaded;
  await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null &&
                                   window.vorlanePrompt() === 1, null, { timeout: 20000 });
  await sleep(1500);  // a run would have reached the database by now
  const runs = await page.evaluate(() => window.vorlaneRuns.all());
  check(runs.length === 0, `a run in which no game began is not kept (${runs.length} kept)`);

  check(/\S/.test(await page.locator("#screen").getAttribute("aria-label")), "the canvas has a name");
  check(/game/.test(await page.title()), "the title says what the page is: " + await page.title());
  const icon = await page.locator('link[rel="icon"]').getAttribute("href");
  const got = await page.evaluate((href) => fetch(href).then((r) => r.ok && r.headers.get("content-type")), icon);
  check(/image/.test(got || ""), `the favicon is a picture (${icon}: ${got})`);
  // Tab is a key of the game's; held with Pause, the game lets it move through the page's buttons.
  await page.keyboard.press("Pause");
  const reached = new Set();
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press("Tab");
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
  }
  for (const id of ["runs-button", "settings-button", "replay-file-button", "full-screen"])
    check(reached.has(id), `Tab reaches ${id}: ${[...reached].join(", ")}`);
  await page.locator("#full-screen").click();
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  await sleep(200);
  const box = await page.locator("#screen").boundingBox();
  check(Math.abs(box.width / box.height - 4 / 3) < 0.02, `full screen keeps the picture 4:3 (${box.width} x ${box.height})`);
  check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  await context.close();

  // A run of the player's own ended by a stop option stays ended: only the game's own way out begins again.
  const stopped = await openPage("?stop-at-ms=300");
  await stopped.page.evaluate(() => window.vorlaneFinished.then(() => (window.stayed = true)));
  await sleep(2000);
  check(await stopped.page.evaluate(() => window.stayed === true), "a stopped run does not load the page again");
  await stopped.context.close();
});

test("the served page installs, plays with the network gone after one visit, and a new version replaces the " +
     "old at the next load", async () => {
  // A copy of the served page on a server of its own, which the test stops and starts again.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "vorlane-offline-"));
  const dist = path.dirname(replayDir);
  for (const f of fs.readdirSync(dist)) {
    const from = path.join(dist, f);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(folder, f));
  }
  fs.cpSync(path.join(dist, "icons"), path.join(folder, "icons"), { recursive: true });
  const { serve } = await import("./serve.mjs");
  const server = await serve(folder);
  const { page, context, errors } = await openPhone("", { url: server.url });
  try {
    const manifest = await page.evaluate(async () => {
      const m = await (await fetch(document.querySelector('link[rel="manifest"]').href)).json();
      return { ...m, sizes: m.icons.map((i) => i.sizes) };
    });
    check(manifest.name === "vorlane" && manifest.display === "standalone" &&
          manifest.sizes.includes("192x192") && manifest.sizes.includes("512x512"),
          "the manifest names the game, its icons and a standalone display: " + JSON.stringify(manifest));
    const wasm = "vorlane.wasm";
    // Every file the worker keeps is in its cache before the network goes, not only the module: the page
    // itself may be the last one put there.
    await page.waitForFunction(async (file) => {
      if (navigator.serviceWorker.controller === null || (await caches.keys()).length !== 1) return false;
      const worker = await (await fetch("sw.js", { cache: "no-store" })).text();
      const shell = JSON.parse(worker.match(/^const shell = (\[.*?\]);/m)[1]);
      for (const name of [...shell, file]) if ((await caches.match(name)) === undefined) return false;
      return true;
    }, wasm, { timeout: 15000, polling: 200 });
    await server.stop();
    await page.reload();
    await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 20000 });
    await checkModule(page);
    await tapUntil(page, "picture", async () => (await promptNow(page)) === prompts.menu,
                   "to the menu with the network gone");

    // A new version on the server: the page finds it as it loads and shows it.
    // Written a few seconds later than the first, as a server's clock sees it.
    const later = new Date(Date.now() + 5000);
    const marked = (f, from, to) => {
      fs.writeFileSync(path.join(folder, f), fs.readFileSync(path.join(folder, f), "utf8").replace(from, to));
      fs.utimesSync(path.join(folder, f), later, later);
    };
    marked("index.html", /<meta name="version" content="[^"]*">/, '<meta name="version" content="next">');
    marked("sw.js", /const version = "([^"]*)";/, 'const version = "$1-next";');
    await server.start();
    await page.reload();
    const until = Date.now() + 20000;
    let version = null;
    while (Date.now() < until && version !== "next") {
      version = await page.evaluate(() => document.querySelector('meta[name="version"]').content).catch(() => null);
      await sleep(200);
    }
    check(version === "next", "the new version replaced the old at the next load, not " + version);
    check((await page.evaluate(() => caches.keys())).length === 1, "the old version's cache is gone");
    check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  } finally {
    await context.close();
    await server.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test("a lost game on the phone takes a name typed through the text field into the table", async () => {
  check(lostGame, "the lost game was started");
  const { page, context, errors } = lostGame;
  try {
    await page.waitForFunction(() => window.vorlanePrompt() === 4, null, { timeout: 150000, polling: 500 });
    await tapUntil(page, "picture", () => page.evaluate(() => document.activeElement.id === "touch-type"),
                   "to the text field");
    await page.keyboard.insertText("Tom");
    await page.keyboard.press("Backspace");
    await page.keyboard.insertText("ny");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.vorlaneState().highScores.some((e) => e.name === "Tony"), null,
                               { timeout: 5000 });
    const kept = await page.evaluate(() => localStorage.getItem("vorlane.HS"));
    check(/\r\nTony\r\n/.test(kept), "the name reached the stored table: " + JSON.stringify(kept));
    check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  } finally {
    await context.close();
  }
});

test("the page's speaker has the window's response, and a note after silence starts the same way each time", async () => {
  const { page, context, errors } = await openPage("");
  try {
    const measured = await page.evaluate(async () => {
      const rate = 48000;
      // A sine through the page's filter chain, its level over the second half of a second against the model's.
      const response = [];
      for (const hz of [40, 80, 10000, 20000]) {
        const audio = new OfflineAudioContext(1, rate, rate);
        const sine = audio.createBufferSource();
        sine.buffer = audio.createBuffer(1, rate, rate);
        sine.buffer.getChannelData(0).forEach((_, i, a) => (a[i] = Math.sin((2 * Math.PI * hz * i) / rate)));
        window.vorlaneSpeaker.chain(audio, sine, audio.destination, window.vorlaneSpeakerFilter(1, rate));
        sine.start(0);
        const out = (await audio.startRendering()).getChannelData(0);
        let power = 0;
        for (let i = rate / 2; i < rate; i++) power += out[i] * out[i];
        response.push({ hz, page: Math.sqrt((2 * power) / (rate / 2)), model: window.vorlaneSpeakerGain(1, hz, rate) });
      }
      // Three runs of notes after silence through the page's speaker, the first two running on into a second
      // note; each start compared with the first's over 20 ms, and the samples just before and after it.
      const starts = {};
      for (const kind of ["small", "raw"]) {
        const audio = new OfflineAudioContext(1, rate, rate);
        const speaker = window.vorlaneSpeaker.create(audio, audio.destination, window.vorlaneSpeakerFilter, kind);
        const at = [0.1, 0.4, 0.7];
        speaker.tone(at[0], at[0] + 0.1, 440, 0.5);
        speaker.tone(at[0] + 0.1, at[0] + 0.15, 660, 0.5);
        speaker.tone(at[1], at[1] + 0.1, 440, 0.5);
        speaker.tone(at[1] + 0.1, at[1] + 0.2, 330, 0.5);
        speaker.tone(at[2], at[2] + 0.2, 440, 0.5);
        speaker.rest(at[2] + 0.1);
        const out = (await audio.startRendering()).getChannelData(0);
        const first = Math.round(at[0] * rate);
        let apart = 0, peak = 0;
        for (const t of at.slice(1))
          for (let i = 0; i < rate / 50; i++) {
            apart = Math.max(apart, Math.abs(out[Math.round(t * rate) + i] - out[first + i]));
            peak = Math.max(peak, Math.abs(out[first + i]));
          }
        const onset = at.map((t) => [out[Math.round(t * rate) - 1], out[Math.round(t * rate) + 2]]);
        let after = 0;  // what sounds once the last note's rest has begun
        for (let i = Math.round((at[2] + 0.15) * rate); i < Math.round((at[2] + 0.2) * rate); i++)
          after = Math.max(after, Math.abs(out[i]));
        starts[kind] = { apart, peak, onset, after, nodes: speaker.nodes() };
      }
      return { response, starts };
    });
    if (process.env.VORLANE_WEB_FIGURES) console.log(JSON.stringify(measured));
    for (const r of measured.response) {
      const db = 20 * Math.log10(r.page / r.model);
      check(Math.abs(db) < 0.5, `at ${r.hz} Hz the page's speaker is ${db.toFixed(2)} dB off the window's ` +
            `(${(20 * Math.log10(r.page)).toFixed(1)} against ${(20 * Math.log10(r.model)).toFixed(1)} dB)`);
    }
    const [at40, at80, at10k, at20k] = measured.response.map((r) => 20 * Math.log10(r.model));
    check(at40 < at80 && at80 < -3 && at10k < -10 && at20k < at10k, "the model cuts the bass and the treble: " +
          [at40, at80, at10k, at20k].map((d) => d.toFixed(1)).join(" / "));
    check(measured.starts.small.nodes === 3 && measured.starts.raw.nodes === 0,
          "the small speaker plays through three filter sections, raw through none");
    for (const [kind, s] of Object.entries(measured.starts)) {
      check(s.apart < 1e-3 * s.peak, `${kind}: notes after silence start alike (${s.apart} apart of ${s.peak})`);
      for (const [before, rise] of s.onset)
        check(Math.abs(before) < 1e-4 && rise > 0.05, `${kind}: a note starts from silence on a rising edge ` +
              `(${before} before, ${rise} just after)`);
      check(s.after < 1e-3, `${kind}: a rest silences the note under it (${s.after})`);
    }
    check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  } finally {
    await context.close();
  }
});

test("by touch alone the settings panel sets the speaker the page plays through and every key", async () => {
  const { page, context, errors } = await openPhone("");
  try {
    const box = await page.locator("#screen").boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);  // the page's audio starts
    await page.waitForFunction(() => window.vorlaneSpeakerNow() === "small", null, { timeout: 5000 });
    await page.locator("#settings-button").tap();
    const panel = page.locator("#settings");
    await panel.locator("select").filter({ has: page.locator("option[value=raw]") }).selectOption("raw");
    // Right goes to jump, and so leaves walk-right; walk-left is cleared; jump keeps Space.
    await panel.getByRole("combobox", { name: "Add a key to jump", exact: true }).selectOption("Right");
    await panel.getByRole("button", { name: "Clear walk-left", exact: true }).tap();
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("vorlane.settings")));
    check(kept.speaker === "raw", "the speaker setting is kept: " + kept.speaker);
    check(kept.keys.jump.join() === "Space,Right" && kept.keys["walk-right"].length === 0 &&
          kept.keys["walk-left"].length === 0, "the keys set by touch are kept: " + JSON.stringify(kept.keys));
    const fields = await panel.locator("input[readonly]").evaluateAll((inputs) =>
      Object.fromEntries(inputs.map((i) => [i.dataset.action, i.value])));
    check(fields.jump === "Space, Right" && fields["walk-left"] === "", "the fields show them: " + JSON.stringify(fields));
    check(await page.evaluate(() => window.vorlaneSpeakerNow()) === "raw", "the page's speaker turns raw at once");
    // The keyboard way stays: a key pressed in a field adds it.
    await panel.locator("input[data-action=walk-left]").focus();
    await page.keyboard.press("KeyA");
    check(await panel.locator("input[data-action=walk-left]").inputValue() === "A", "a key pressed in the field is added");
    check(errors.length === 0, "the page reported errors: " + errors.join("; "));
  } finally {
    await context.close();
  }
});

let passed = 0, failed = 0;
// VORLANE_WEB_ONLY=REGEX runs only the cases whose names match it.
const only = process.env.VORLANE_WEB_ONLY ? new RegExp(process.env.VORLANE_WEB_ONLY) : null;
for (const c of cases) {
  if (only && !only.test(c.name)) continue;
  try {
    await c.fn();
    passed++;
    console.log(`ok - ${c.name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL - ${c.name}\n  ${e instanceof Failure ? e.message : e.stack}`);
  }
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
