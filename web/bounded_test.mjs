// SPDX-License-Identifier: GPL-3.0-or-later
// The page's bounded reading of replays, in Node (which has the browser's streams, compression and text
// decoding): the line limit at its edges and across pieces, the total bound, a bomb refused, links made
// and read back, and what Share and the board refuse.   node web/bounded_test.mjs
import assert from "node:assert/strict";
import { Duplex } from "node:stream";
import zlib from "node:zlib";

// Raw deflate came to Node's compression streams in version 20.12: in an older Node its own zlib stands in.
for (const [name, make] of [["CompressionStream", zlib.createDeflateRaw], ["DecompressionStream", zlib.createInflateRaw]]) {
  try {
    new globalThis[name]("deflate-raw");
  } catch (e) {
    globalThis[name] = class {
      constructor() {
        return Duplex.toWeb(make());
      }
    };
  }
}
await import("./bounded.js");

const b = globalThis.vorlaneBounded;
const line = (n, fill = "x") => fill.repeat(n);
let failed = 0;
async function test(name, fn) {
  try {
    await fn();
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL - ${name}\n  ${e.stack}`);
  }
}

// A stream of the given pieces, counting how many were pulled and whether it was cancelled.
function pieces(list) {
  const seen = { pulled: 0, cancelled: false };
  let i = 0;
  const stream = new ReadableStream({
    pull(controller) {
      if (i === list.length) return controller.close();
      seen.pulled++;
      controller.enqueue(typeof list[i] === "string" ? new TextEncoder().encode(list[i++]) : list[i++]);
    },
    cancel() {
      seen.cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { stream, seen };
}

const refusal = (promise) => promise.then(() => "", (e) => {
  assert.ok(e instanceof b.Refused, "refused with a sentence, not " + e);
  return e.message;
});

await test("lines are held to 4096 bytes, their end of line not counted, wherever the pieces part them", async () => {
  const cases = [
    // [pieces, refused at line (0: read)]
    [[line(4096)], 0],
    [[line(4096) + "\n"], 0],
    [[line(4096) + "\r\n"], 0],
    [["a\n" + line(4097)], 2],
    [["a\n" + line(4097) + "\n"], 2],
    [["a\r\nb\n" + line(4096) + "\r" + "\r\n"], 3],
    [[line(2000), line(2096), "\n"], 0],
    [[line(2000), line(2097), "\n"], 1],
    [[line(4096), "\r", "\n", "ok\n"], 0],
    [[line(4096) + "\r"], 0],
    [["é".repeat(2048) + "\n"], 0],
    [["é".repeat(2048) + "x\n"], 1],
  ];
  for (const [list, at] of cases) {
    const message = await refusal(b.readStream(pieces(list).stream, "“t.replay”"));
    const expected = at ? `Line ${at} of “t.replay” is longer than 4096 bytes, so it is not a replay this game can play.` : "";
    assert.equal(message, expected, JSON.stringify(list.map((p) => p.length)));
  }
});

await test("a line far too long is refused before the rest of the stream is read", async () => {
  const { stream, seen } = pieces([line(3000), line(3000), line(3000), "\n"]);
  assert.match(await refusal(b.readStream(stream, "This link’s replay")), /^Line 1 of this link’s replay/);
  assert.equal(seen.pulled, 2);
  assert.ok(seen.cancelled);
});

await test("the text is read whole up to 8 MiB and refused past it, characters split across pieces intact", async () => {
  const euro = new TextEncoder().encode("€\n");
  const read = await b.readStream(pieces([euro.subarray(0, 1), euro.subarray(1)]).stream, "x");
  assert.equal(read, "€\n");
  const full = "1 key a\n".repeat(1 << 20);
  assert.equal((await b.readStream(pieces([full]).stream, "x")).length, full.length);
  const { stream, seen } = pieces([full, "2 key b\n", "3 key c\n"]);
  assert.equal(await refusal(b.readStream(stream, "“t.replay”")),
               "“t.replay” is longer than any replay this game plays (more than 8\u00a0MiB).");
  assert.equal(seen.pulled, 2);
  assert.ok(seen.cancelled);
  assert.match(await refusal(b.fromBlob(new Blob([full, "x"]), "“t.replay”")), /longer than any replay/);
});

await test("a deflate bomb is refused at the bound", async () => {
  const bomb = zlib.deflateRawSync(Buffer.from("p1 key a\n".repeat(64 << 20 >> 3)));  // 72 MiB of lines
  assert.match(await refusal(b.unpack(bomb.toString("base64url"), "This link’s replay")),
               /^This link’s replay is longer than/);
});

await test("a replay packed as a link reads back as itself; damage is no refusal but an error", async () => {
  const text = "# ünïcödé ★\n100 key Enter\r\n200 key c\n";
  assert.equal(await b.unpack(await b.pack(text, "x"), "x"), text);
  const packed = await b.pack(text, "x");
  for (const damaged of [packed.slice(0, packed.length >> 1), "%%", ""]) {
    const error = await b.unpack(damaged, "x").then(() => null, (e) => e);
    assert.ok(error && !(error instanceof b.Refused), `${JSON.stringify(damaged)}: ${error}`);
  }
});

await test("Share refuses what it cannot make a whole link of; the board what it would refuse", async () => {
  const link = await b.shareLink("100 key Enter\n", "http://127.0.0.1/");
  assert.match(link, /^http:\/\/127\.0\.0\.1\/#replay=[\w-]+$/);
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const noisy = Array.from({ length: 150000 }, () => `${random() % 1e8} key ${String.fromCharCode(33 + random() % 90)}`);
  assert.match(await refusal(b.shareLink(noisy.join("\n"), "http://127.0.0.1/")),
               /^This replay is too long to share as a link \(\d+ characters, and browsers take 1048576\): /);
  assert.match(await refusal(b.shareLink("a".repeat(8 << 20 | 1), "http://127.0.0.1/")), /^This replay is longer/);
  const cases = [["a".repeat(1 << 20), ""], ["a".repeat((1 << 20) + 1), "refused"], ["é".repeat(1 << 19), ""],
                 ["é".repeat((1 << 19) + 1), "refused"], ["😀".repeat(1 << 18), ""], ["😀".repeat((1 << 18) + 1), "refused"]];
  for (const [text, expected] of cases)
    assert.equal(b.forBoard(text) && "refused", expected, `${text.length} units of ${text[0]}`);
  assert.match(b.forBoard("a".repeat((1 << 20) + 1)), /^This run is too long for the board, which takes .* 1.MiB\.$/);
});

console.log(failed === 0 ? "bounded: all passed" : `bounded: ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
