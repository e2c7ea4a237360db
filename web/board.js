// SPDX-License-Identifier: GPL-3.0-or-later
// The board: after a game that is not practice, a "Submit to the board" button sends the run's recording to
// a board, which plays it again and ranks only what it saw, and the answer is shown ("accepted, place 3", or
// the reason); a "Board" link opens the board. Nothing is ever sent unless the player sets a board's address
// (the settings' Board field, or ?board=URL). The name is asked once and kept, with the player's token (128
// random bits and more, made here), in local storage.
(function (root) {
  "use strict";
  const storageKey = "vorlane.board";

  function kept() {
    try {
      const k = JSON.parse(localStorage.getItem(storageKey) || "{}");
      return k && typeof k === "object" ? k : {};
    } catch (e) {
      return {};
    }
  }
  function keep(k) {
    try {
      localStorage.setItem(storageKey, JSON.stringify(k));
    } catch (e) {
      console.warn("vorlane: the board's name and token cannot be kept in this browser", e);
    }
  }

  // The board's address: ?board=URL, else the settings' field; only http(s), without a trailing slash.
  function address() {
    const given = new URLSearchParams(location.search).get("board") ||
      (root.vorlaneSettings && root.vorlaneSettings.settings.board) || "";
    try {
      const url = new URL(given);
      if (url.protocol === "https:" || url.protocol === "http:") return url.href.replace(/\/+$/, "");
    } catch (e) {}
    return "";
  }

  function token() {
    const k = kept();
    if (typeof k.token !== "string" || k.token.length < 22) {
      const bytes = new Uint8Array(32);
      crypto.getRandomValues(bytes);
      k.token = btoa(String.fromCharCode(...bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
      keep(k);
    }
    return k.token;
  }

  function name() {
    const k = kept();
    if (typeof k.name === "string" && k.name) return k.name;
    const asked = (root.prompt("Your name on the board (up to 32 characters). The first run sent under it " +
                               "keeps it yours on this browser.") || "").trim();
    if (!asked) return "";
    k.name = Array.from(asked).slice(0, 32).join("");
    keep(k);
    return k.name;
  }

  let bar = null, button = null, answer = null, recording = "";

  function ensureBar() {
    const board = address();
    if (!board || bar) return board;
    bar = document.getElementById("bar");
    if (!bar) return board;
    const link = document.createElement("a");
    link.id = "board-link";
    link.href = board + "/";
    link.target = "_blank";
    link.rel = "noopener";
    link.textContent = "Board";
    link.title = "The board: runs played again by the server and ranked";
    button = document.createElement("button");
    button.id = "board-submit";
    button.textContent = "Submit to the board";
    button.hidden = true;
    button.addEventListener("click", () => submit(recording));
    answer = document.createElement("span");
    answer.id = "board-answer";
    bar.append(link, button, answer);
    return board;
  }

  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function json(response) {
    try {
      return await response.json();
    } catch (e) {
      return {};
    }
  }

  async function submit(text) {
    const board = address();
    const who = board && name();
    if (!who) return;
    button.disabled = true;
    answer.textContent = "sending...";
    try {
      const posted = await fetch(board + "/api/runs?name=" + encodeURIComponent(who), {
        method: "POST", body: text, headers: { Authorization: "Bearer " + token(), "Content-Type": "text/plain" },
      });
      let run = await json(posted);
      if (posted.status !== 200 && posted.status !== 202) {
        answer.textContent = "refused: " + (run.error || "the board answered " + posted.status);
        return;
      }
      for (let i = 0; i < 60 && run.status === "queued"; i++) {
        await wait(500);
        run = await json(await fetch(board + "/api/runs/" + Number(run.id)));
      }
      if (run.status === "accepted") {
        const entries = (await json(await fetch(board + "/api/board?limit=1000"))).entries || [];
        const mine = entries.find((e) => e.name === who);
        answer.textContent = mine && mine.run === run.id ? "accepted, place " + mine.rank
          : mine ? "accepted; your best stays at place " + mine.rank : "accepted";
        button.hidden = true;
      } else if (run.status === "rejected") {
        answer.textContent = "rejected: " + run.reason;
      } else {
        answer.textContent = "queued; not answered yet";
      }
    } catch (e) {
      answer.textContent = "the board cannot be reached (" + e.message + ")";
    } finally {
      button.disabled = false;
    }
  }

  // Called by the page as each game of a run ends, with the run's recording so far: its last line is that
  // game's result.
  function gameEnded(text) {
    if (!ensureBar() || !button || typeof text !== "string") return;
    const results = text.match(/^# result .*$/gm) || [];
    const last = results[results.length - 1] || "";
    if (!/ practice=no\b/.test(last)) return;
    recording = text;
    button.hidden = false;
    answer.textContent = "";
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ensureBar);
  else ensureBar();
  root.vorlaneBoard = { gameEnded, address, submit: () => submit(recording) };
})(typeof window !== "undefined" ? window : globalThis);
