// SPDX-License-Identifier: GPL-3.0-or-later
// Every replay the page reads or sends goes through here, within one bound: a shared link's fragment, a replay
// fetched by ?replay=URL, a picked or dropped file, a kept run, and what Share and the board's submit button
// send. Replays are read as streams and decompressed a little at a time, and the reading stops at the bound,
// before the memory is spent: a link of a megabyte can hold hundreds of megabytes of text.
(function (root) {
  "use strict";
  // Some 400,000 events (a line of 12 to 25 bytes for each key typed or move of the stick): many hours of play.
  const maxReplayBytes = 8 * 1024 * 1024;
  // As the native reader: a line longer than this (its end of line not counted) is refused at its number.
  const maxLineBytes = 4096;
  // The shortest address the common browsers take whole (Chromium takes 2 MiB, Firefox 1 MiB).
  const maxLinkChars = 1024 * 1024;
  // The board refuses a recording longer than this.
  const maxBoardBytes = 1024 * 1024;
  // Compressed bytes handed to the decompressor at a time: at most about a megabyte comes out of each.
  const sliceBytes = 1024;
  const linkPrefix = "#replay=";

  // A replay refused: its message is one sentence for the player.
  class Refused extends Error {}

  const mib = (bytes) => `${bytes / (1024 * 1024)}\u00a0MiB`;  // kept on one line of the notice
  const tooLong = (what) =>
    new Refused(`${what} is longer than any replay this game plays (more than ${mib(maxReplayBytes)}).`);

  // A reading of a replay's bytes as they come: counts them and their lines, refuses at the bound or at a
  // line too long, and (unless `keep` is false) decodes them as UTF-8 text.
  function reading(what, keep = true) {
    let bytes = 0, line = 1, lineBytes = 0, lastByte = 0;
    const decoder = keep ? new TextDecoder("utf-8") : null;
    const parts = [];
    const lineTooLong = () =>
      new Refused(`Line ${line} of ${what.replace(/^This\b/, "this")} is longer than ${maxLineBytes} bytes, so it is ` +
                  "not a replay this game can play.");
    // The line that ends here: its '\n' is not counted, nor a '\r' before it.
    const lineEnds = () => {
      if (lineBytes - (lastByte === 13 ? 1 : 0) > maxLineBytes) throw lineTooLong();
      line++;
      lineBytes = 0;
      lastByte = 0;
    };
    return {
      take(chunk) {
        if (bytes + chunk.length > maxReplayBytes) throw tooLong(what);
        bytes += chunk.length;
        for (let at = 0; ;) {
          const newline = chunk.indexOf(10, at);
          const end = newline < 0 ? chunk.length : newline;
          if (end > at) {
            lineBytes += end - at;
            lastByte = chunk[end - 1];
          }
          if (newline < 0) break;
          lineEnds();
          at = newline + 1;
        }
        // A '\r' still to come would not save a line already past the limit by two.
        if (lineBytes > maxLineBytes + 1) throw lineTooLong();
        if (keep) parts.push(decoder.decode(chunk, { stream: true }));
      },
      finish() {
        if (lineBytes > 0) lineEnds();
        if (keep) parts.push(decoder.decode());
        return parts.join("");
      },
    };
  }

  // Reads a stream of bytes within the bound; a refusal cancels the stream, so nothing more is made or fetched.
  async function readStream(stream, what) {
    const reader = stream.getReader();
    const r = reading(what);
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return r.finish();
        r.take(value);
      }
    } catch (e) {
      reader.cancel().catch(() => {});
      throw e;
    }
  }

  // The bytes, a slice at a time as the reader asks for them.
  function slices(bytes) {
    let at = 0;
    return new ReadableStream({
      pull(controller) {
        if (at >= bytes.length) return controller.close();
        controller.enqueue(bytes.slice(at, at + sliceBytes));
        at += sliceBytes;
      },
    }, { highWaterMark: 0 });
  }

  // Compressed bytes (deflate, raw), decompressed within the bound. Damaged data rejects with the
  // decompressor's own error, which is no Refused.
  function inflate(bytes, what) {
    return readStream(slices(bytes).pipeThrough(new DecompressionStream("deflate-raw")), what);
  }

  function fromBlob(blob, what) {
    if (blob.size > maxReplayBytes) return Promise.reject(tooLong(what));
    return readStream(blob.stream(), what);
  }

  // A fetched replay: refused at once where the server says it is too long, else read as it arrives.
  function fromResponse(response, what) {
    const length = Number(response.headers.get("Content-Length") || 0);
    if (length > maxReplayBytes || !response.body) {
      if (response.body) response.body.cancel().catch(() => {});
      return length > maxReplayBytes ? Promise.reject(tooLong(what)) : response.text().then((t) => check(t, what));
    }
    return readStream(response.body, what);
  }

  // A text already in memory (a kept run, what is shared or sent): within the bound, or refused.
  function check(text, what) {
    // Each UTF-16 unit is at least one UTF-8 byte: a text that long is refused without encoding it.
    if (text.length > maxReplayBytes) throw tooLong(what);
    const r = reading(what, false);
    r.take(new TextEncoder().encode(text));
    r.finish();
    return text;
  }

  function byteLength(text) {
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      n += c < 0x80 ? 1 : c < 0x800 ? 2 : c >= 0xd800 && c < 0xdc00 ? (i++, 4) : 3;
    }
    return n;
  }

  // --- Links: a replay compressed with deflate and written in base64url, after #replay=.
  async function squeeze(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream("deflate-raw"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function toBase64Url(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function fromBase64Url(text) {
    const s = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  // A replay's text in the link's form (compressed, base64url), checked first.
  async function pack(text, what) {
    check(text, what);
    return toBase64Url(await squeeze(text));
  }

  // The replay a link's fragment (what follows #replay=) holds. Characters outside base64 or damaged data
  // reject with an error that is no Refused.
  async function unpack(fragment, what) {
    return inflate(fromBase64Url(fragment), what);
  }

  // The link that plays `text` in the page at `here`; a replay whose link browsers would cut is refused.
  async function shareLink(text, here) {
    const link = here + linkPrefix + (await pack(text, "This replay"));
    if (link.length > maxLinkChars)
      throw new Refused(`This replay is too long to share as a link (${link.length} characters, and browsers ` +
                        `take ${maxLinkChars}): Download keeps it as a file.`);
    return link;
  }

  // What the board would refuse, as a sentence, or "" for a recording it takes.
  function forBoard(text) {
    return byteLength(text) > maxBoardBytes
      ? `This run is too long for the board, which takes recordings of at most ${mib(maxBoardBytes)}.` : "";
  }

  root.vorlaneBounded = {
    maxReplayBytes, maxLineBytes, maxLinkChars, maxBoardBytes, linkPrefix, Refused,
    readStream, inflate, fromBlob, fromResponse, check, byteLength, pack, unpack, shareLink, forBoard,
  };
})(typeof window !== "undefined" ? window : globalThis);
