// SPDX-License-Identifier: GPL-3.0-or-later
// The page half of bench/web_bound.sh: links, a fetched replay and a dropped file far longer than any replay,
// each opened in a fresh tab of headless Chromium; the time to the page's sentence, its reading time, what it
// holds in memory afterwards and its renderer's peak resident memory.
import fs from "node:fs";
import { once } from "node:events";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.resolve(here, "../web/package.json"));
const { chromium } = require("playwright-core");
const { serve } = await import(path.resolve(here, "../web/serve.mjs"));

const runs = Number(process.env.RUNS ?? 3);
const sizes = (process.env.SIZES || "65536 262144 1000000").split(/\s+/).filter(Boolean).map(Number);
// The page's folder, with a replay of 9 MiB beside it, served from a copy of its own.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "vorlane-bound-"));
fs.cpSync(process.env.VORLANE_WEB_DIR, folder, { recursive: true });
fs.rmSync(path.join(folder, "sw.js"), { force: true });  // every visit reads the page afresh
fs.mkdirSync(path.join(folder, "replays"), { recursive: true });
fs.writeFileSync(path.join(folder, "replays", "huge.replay"), "1 key a\n".repeat(9 * 131072));
const server = await serve(folder);
const browser = await chromium.launch({
  executablePath: fs.existsSync("/usr/lib/chromium/chromium") ? "/usr/lib/chromium/chromium" : "chromium",
  headless: true, args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const browserCdp = await browser.newBrowserCDPSession();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function deflateBomb(size, line = "p1 key a\n") {
  const block = Buffer.from(line.repeat(Math.ceil((1 << 20) / line.length)));
  const deflate = zlib.createDeflateRaw({ level: 9 });
  const out = [];
  let made = 0, fed = 0;
  deflate.on("data", (c) => {
    out.push(c);
    made += c.length;
  });
  while (made < size) {
    fed += block.length;
    if (!deflate.write(block)) await once(deflate, "drain");
  }
  deflate.end();
  await once(deflate, "end");
  return { bytes: Buffer.concat(out), fed };
}

const renderers = async () => new Set((await browserCdp.send("SystemInfo.getProcessInfo")).processInfo
  .filter((p) => p.type === "renderer").map((p) => p.id));
const peakKiB = (pid) => {
  try {
    return Number(/VmHWM:\s*(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch (e) {
    return NaN;
  }
};

// One visit: `go` opens the page and does what the case does; the visit ends at the page's sentence, or, with
// `plays`, once its replay runs.
async function visit(go, plays = false) {
  const context = await browser.newContext();
  const before = await renderers();
  const page = await context.newPage();
  const started = Date.now();
  await go(page);
  await page.waitForFunction(plays ? () => window.vorlaneState && window.vorlaneState() !== null
                                   : () => document.querySelector("#notice button"), null,
                             { timeout: 120000, polling: 20 }).catch(() => {});
  const ms = Date.now() - started;
  const notice = await page.evaluate(() => document.getElementById("notice").textContent);
  const readMs = await page.evaluate(() => window.vorlaneTiming.replayReadMs);
  const cdp = await context.newCDPSession(page);
  const h = await cdp.send("Runtime.getHeapUsage");
  const memory = h.usedSize + (h.embedderHeapUsedSize || 0) + (h.backingStorageSize || 0);
  const mine = [...(await renderers())].filter((p) => !before.has(p));
  const peak = Math.max(...mine.map(peakKiB));
  await context.close();
  return { ms, readMs, memory, peak, notice };
}

const dropBig = async (page) => {
  await page.goto(server.url);
  await page.waitForFunction(() => window.vorlaneState && window.vorlaneState() !== null, null, { timeout: 60000 });
  const dropped = await page.evaluateHandle(() => {
    const piece = new Blob(["1 key a\n".repeat(131072)]);
    const d = new DataTransfer();
    d.items.add(new File(Array(50).fill(piece), "big.replay"));
    return d;
  });
  await page.dispatchEvent("body", "drop", { dataTransfer: dropped });
};
const walk = zlib.deflateRawSync(fs.readFileSync(path.resolve(here, "../web/walk.replay"))).toString("base64url");
// [what, how it is opened, whether it plays, whether the page reads it as its replay (a dropped file is read
// by the page that plays)]
const cases = [["a real shared link", (page) => page.goto(server.url + "#replay=" + walk), true, true]];
for (const size of sizes) {
  const { bytes, fed } = await deflateBomb(Math.floor(size * 3 / 4));
  const fragment = bytes.toString("base64url");
  cases.push([`a link of ${fragment.length} characters (${(fed / 2 ** 20).toFixed(0)} MiB of text)`,
              (page) => page.goto(server.url + "#replay=" + fragment), false, true]);
}
cases.push(["?replay= of a 9 MiB file", (page) => page.goto(server.url + "?replay=replays/huge.replay"), false, true]);
cases.push(["a dropped file of 50 MB", dropBig, false, false]);

const mb = (b) => (b / 1e6).toFixed(1) + " MB";
try {
  for (const [what, go, plays, timed] of cases) {
    const seen = [];
    for (let i = 0; i < runs; i++) seen.push(await visit(go, plays));
    const m = (key) => median(seen.map((v) => v[key]));
    const read = !timed ? "" : Number.isFinite(m("readMs")) ? `, ${m("readMs").toFixed(0)} ms reading` : ", reading not timed";
    console.log(`${what}: ${m("ms")} ms to ${plays ? "the replay running" : "the sentence"}${read}, ` +
                `${mb(m("memory"))} held, renderer peak ${mb(m("peak") * 1024)}` +
                (plays ? "" : `; ${JSON.stringify(seen[0].notice.replace(/Play$/, ""))}`));
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
