// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the board end to end, in headless Chromium: a real vorlane-board on a loopback port of
// its own allows the page's origin; a game played in the page and left by Esc is submitted by the "Submit to
// the board" button under a name asked once; the answer is shown; the board's page shows the name as text.
//
//   VORLANE_WEB_URL    the page, served from a loopback address (http://127.0.0.1:PORT/)
//   VORLANE_BOARD_EXE  the server, vorlane-board
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const base = process.env.VORLANE_WEB_URL || "http://127.0.0.1:8000/";
const origin = new URL(base).origin;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vorlane-board-page-"));
const name = "<i>pat</i> & co";

function fail(what) {
  console.error("FAIL board page: " + what);
  process.exitCode = 1;
}

const board = spawn(process.env.VORLANE_BOARD_EXE, ["--listen", "127.0.0.1:0", "--database",
  "sqlite:" + path.join(dir, "board.sqlite"), "--workers", "1", "--allow-origin", origin,
  "--game-page", base], { stdio: ["ignore", "pipe", "ignore"] });
const boardUrl = await new Promise((resolve, reject) => {
  let out = "";
  board.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/listening on (http:\/\/[^\s]+)\//);
    if (m) resolve(m[1]);
  });
  board.on("exit", () => reject(new Error("vorlane-board ended before it listened")));
  setTimeout(() => reject(new Error("vorlane-board did not listen")), 10000);
});

const browserArgs = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--autoplay-policy=no-user-gesture-required"];
if (process.getuid && process.getuid() === 0) browserArgs.push("--no-sandbox");
const browser = await chromium.launch({
  executablePath: fs.existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "chromium",
  headless: true, args: browserArgs,
});
try {
  const page = await browser.newPage();
  let asked = 0;
  page.on("dialog", (d) => {
    asked++;
    d.accept(name);
  });
  await page.goto(base + "?board=" + encodeURIComponent(boardUrl) + "&speed=400");
  await page.waitForFunction(() => window.vorlaneStatus().ending !== "loading");
  const link = await page.getAttribute("#board-link", "href");
  if (link !== boardUrl + "/") fail("the Board link goes to " + link);
  if (await page.isVisible("#board-submit")) fail("the submit button shows before any game ended");

  // Past the story, P, level 1, a moment of play, then Esc: a game that is not practice has ended.
  await page.focus("#screen");
  for (const [key, ms] of [["Enter", 800], ["p", 400], ["1", 1500], ["Escape", 500]]) {
    await page.keyboard.press(key);
    await page.waitForTimeout(ms);
  }
  await page.waitForSelector("#board-submit", { state: "visible", timeout: 15000 });
  await page.click("#board-submit");
  await page.waitForFunction(() => /^(accepted|rejected|refused|the board)/.test(
    document.getElementById("board-answer").textContent), null, { timeout: 20000 });
  const answer = await page.textContent("#board-answer");
  if (answer !== "accepted, place 1") fail("the answer reads '" + answer + "'");
  if (asked !== 1) fail("the name was asked " + asked + " times");
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("vorlane.board")));
  if (kept.name !== name || !/^[\w-]{43}$/.test(kept.token)) fail("kept " + JSON.stringify(kept));

  // The board's page, as a person sees it: the name is text, and the entry watches the run in the game's page.
  const people = await browser.newPage();
  await people.goto(boardUrl + "/");
  const cell = await people.textContent("table tr:nth-child(2) td:nth-child(2)");
  if (cell !== name) fail("the board shows the name as '" + cell + "'");
  if (await people.$("table i")) fail("the name became markup on the board's page");
  const watch = await people.getAttribute("table tr:nth-child(2) a", "href");
  if (!watch.startsWith(base + "?replay=")) fail("the entry's link is " + watch);
  const watcher = await browser.newPage();
  await watcher.goto(watch);
  await watcher.waitForTimeout(1500);
  const watched = await watcher.evaluate(() => window.vorlaneStatus());
  if (watched.ending === "failure" || watched.ending === "loading")
    fail("the run does not play from the board's link: " + JSON.stringify(watched));
  if ((await watcher.getAttribute("#board-link", "href")) !== boardUrl + "/")
    fail("the page watching a run from the board has no Board link back");
  if (process.env.VORLANE_BOARD_SHOTS) {
    await page.screenshot({ path: path.join(process.env.VORLANE_BOARD_SHOTS, "page.png") });
    await people.screenshot({ path: path.join(process.env.VORLANE_BOARD_SHOTS, "board.png") });
    await watcher.screenshot({ path: path.join(process.env.VORLANE_BOARD_SHOTS, "watch.png") });
  }
  if (!process.exitCode) console.log("ok board page: submitted, '" + answer + "', shown as text, watched at " + watch);
} finally {
  await browser.close();
  board.kill("SIGTERM");
  fs.rmSync(dir, { recursive: true, force: true });
}
