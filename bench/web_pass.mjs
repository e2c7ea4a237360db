// SPDX-License-Identifier: GPL-3.0-or-later
// The page half of bench/web_pass.sh: plays the replay in the one-file page without waiting and reports the
// time a pass takes there and natively.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import zlib from "node:zlib";

const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname), "../web/package.json"));
const { chromium } = require("playwright-core");

const text = fs.readFileSync(process.env.VORLANE_BENCH_REPLAY, "utf8");
const native = JSON.parse(fs.readFileSync(process.env.NATIVE_STATE, "utf8"));
const nativeRuns = process.env.NATIVE_S.split(",").map(Number);
const runs = Number(process.env.RUNS ?? 1);
const pacedSeconds = Number(process.env.PACED_SECONDS ?? 8);  // 0 leaves the paced part out
const linkTo = (replayText, query = "") => "file://" + process.env.VORLANE_PAGE + "?fast&mute" + query + "#replay=" +
  zlib.deflateRawSync(Buffer.from(replayText)).toString("base64url");
const link = linkTo(text);

const browser = await chromium.launch({
  executablePath: fs.existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "chromium",
  headless: true, args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
// A page in a context of its own.
const newPage = async () => (await browser.newContext()).newPage();
// Plays a link once; the seconds from the game's start to its end, and the state it ended in.
const playOnce = async (url) => {
  const page = await newPage();
  await page.goto(url);
  await page.evaluate(() => window.vorlaneFinished);
  const [t, s] = await page.evaluate(() => [window.vorlaneTiming, window.vorlaneState()]);
  await page.context().close();
  return { seconds: (t.finished - t.started) / 1000, timing: t, state: s };
};
const pageRuns = [];
let state = null, timing = null;
for (let i = 0; i < runs; ++i) {
  const run = await playOnce(link);
  ({ state, timing } = run);
  pageRuns.push(run.seconds);
}

// Once warm: the long replay whole and stopped after its first STEADY_FROM passes, alternating.
let steady = null;
if (process.env.STEADY_FROM) {
  const longText = fs.readFileSync(process.env.VORLANE_LONG_REPLAY, "utf8");
  const whole = linkTo(longText), part = linkTo(longText, "&stop-after-passes=" + process.env.STEADY_FROM);
  steady = { long: [], part: [], states: {} };
  for (let i = 0; i < runs; ++i) {
    for (const [name, url] of [["long", whole], ["part", part]]) {
      const run = await playOnce(url);
      steady[name].push(run.seconds);
      steady.states[name] = run.state;
    }
  }
}

// The same replay watched at the game's pace for a few seconds: how busy the page's main thread is.
let busyShare = null;
if (pacedSeconds > 0) {
const paced = await newPage();
await paced.goto(link.replace("?fast&mute", "?mute"));
await paced.waitForFunction(() => window.vorlaneState && window.vorlaneState() && window.vorlaneState().passes > 0,
                            null, { timeout: 20000 });
const cdp = await paced.context().newCDPSession(paced);
await cdp.send("Performance.enable");
const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
const busy0 = await busy(), wall0 = Date.now();
await new Promise((r) => setTimeout(r, pacedSeconds * 1000));
busyShare = ((await busy()) - busy0) / ((Date.now() - wall0) / 1000);
}
await browser.close();

if (state.passes !== native.passes || state.clockMs !== native.clockMs) {
  console.error(`the page's run differs from the native one: ${state.passes} passes against ${native.passes}`);
  process.exit(1);
}
const lowest = (xs) => Math.min(...xs);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ns = (s) => ((s * 1e9) / state.passes).toFixed(0);
console.log(`passes ${state.passes}, game time ${(state.clockMs / 1000).toFixed(0)} s, ${runs} runs of each, ` +
            `the page's one module`);
for (const [name, pick] of [["lowest", lowest], ["median", median]]) {
  const nativeS = pick(nativeRuns), pageS = pick(pageRuns);
  console.log(`${name}: native  ${nativeS.toFixed(3)} s  ${ns(nativeS)} ns/pass`);
  console.log(`${name}: browser ${pageS.toFixed(3)} s  ${ns(pageS)} ns/pass  (${(pageS / nativeS).toFixed(2)} x native)`);
}
console.log(`browser: ${timing.presents} frames drawn in the fast run`);
if (steady) {
  for (const name of ["long", "part"]) {
    const nativeEnd = JSON.parse(fs.readFileSync(`${process.env.WORK}/native-${name}.json`, "utf8"));
    if (steady.states[name].passes !== nativeEnd.passes) {
      console.error(`the page's ${name} run differs from the native one: ${steady.states[name].passes} passes against ${nativeEnd.passes}`);
      process.exit(1);
    }
  }
  const passes = steady.states.long.passes - steady.states.part.passes;
  const perPass = (long, part) => ((lowest(long) - lowest(part)) * 1e9) / passes;
  const nativeNs = perPass(process.env.NATIVE_LONG_S.split(",").map(Number), process.env.NATIVE_PART_S.split(",").map(Number));
  const pageNs = perPass(steady.long, steady.part);
  console.log(`once warm (passes ${steady.states.part.passes} to ${steady.states.long.passes}, lowest of ${runs} each):`);
  console.log(`  native  ${nativeNs.toFixed(0)} ns/pass`);
  console.log(`  browser ${pageNs.toFixed(0)} ns/pass  (${(pageNs / nativeNs).toFixed(2)} x native)`);
}
if (busyShare !== null)
  console.log(`browser at the game's pace: main thread busy ${(busyShare * 100).toFixed(1)} % of ${pacedSeconds} s`);
