// SPDX-License-Identifier: GPL-3.0-or-later
// Every run played in the page is kept as its recording (a plain replay file) in the browser's database,
// named by the date and time it started; the newest runs are kept (as many as the game's module says), and
// every run that put a score in the table. The runs panel lists them to watch, share as a link, download or
// delete. A recording stops growing at the bound every replay the page reads is held to (bounded.js), so what
// is kept can always be watched.
(function (root) {
  "use strict";
  let opened = null;

  function database() {
    if (!opened) {
      opened = new Promise((resolve, reject) => {
        const request = indexedDB.open("vorlane", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("runs", { keyPath: "name" });
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    }
    return opened;
  }

  async function transact(mode, work) {
    const db = await database();
    return new Promise((resolve, reject) => {
      const t = db.transaction("runs", mode);
      const result = work(t.objectStore("runs"));
      t.oncomplete = () => resolve(result && "result" in result ? result.result : undefined);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error);
    });
  }

  const all = () => transact("readonly", (store) => store.getAll());
  const get = (name) => transact("readonly", (store) => store.get(name));
  const put = (run) => transact("readwrite", (store) => store.put(run));
  const remove = (name) => transact("readwrite", (store) => store.delete(name));

  // Drops the oldest runs beyond the newest `keepLast`, except those that put a score in the table.
  async function prune(keepLast) {
    const runs = (await all()).sort((a, b) => (a.name < b.name ? 1 : -1));
    let kept = 0;
    for (const run of runs) {
      if (run.scored) continue;
      if (++kept > keepLast) await remove(run.name);
    }
  }

  function two(n) {
    return String(n).padStart(2, "0");
  }

  // The run being played: its text grows line by line and reaches the database soon after each line, at each
  // game's end and when the page goes away, so a closed tab leaves a valid replay of everything before it.
  // `worthKeeping()` says whether the run has begun a game: until it has, nothing is written, so a page only
  // opened and left keeps no run.
  function recorder(worthKeeping = () => true) {
    const d = new Date();
    const run = {
      name: `vorlane-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}-` +
            `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.replay`,
      started: d.toISOString(), text: "", scored: false,
    };
    let timer = null;
    let saving = Promise.resolve();
    let kept = false;
    let bytes = 0, full = false;
    const flush = () => {
      clearTimeout(timer);
      timer = null;
      kept = kept || run.scored || worthKeeping();
      if (!kept) return saving;
      const copy = { ...run };
      saving = saving.then(() => put(copy)).catch((e) => console.warn("vorlane: the run cannot be kept", e));
      return saving;
    };
    return {
      run,
      line(text) {
        const size = root.vorlaneBounded.byteLength(text) + 1;
        if (full || bytes + size > root.vorlaneBounded.maxReplayBytes) {
          if (!full) console.warn("vorlane: the run's recording is as long as a replay may be; the rest is not kept");
          full = true;
          return;
        }
        bytes += size;
        run.text += text + "\n";
        if (!timer) timer = setTimeout(flush, 1000);
      },
      scored() {
        run.scored = true;
        flush();
      },
      flush,
      start: (keepLast) => prune(keepLast).catch((e) => console.warn("vorlane: the runs cannot be kept", e)),
    };
  }

  function download(name, text) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

  // The panel: one line a run, newest first, with what can be done with it. `watch(name, text)` plays one;
  // `share(text)` makes its link.
  async function fillPanel(panel, { watch, share }) {
    panel.textContent = "";
    const heading = document.createElement("h2");
    heading.textContent = "Your runs";
    const close = document.createElement("button");
    close.textContent = "Close";
    close.addEventListener("click", () => panel.close());
    panel.append(heading);
    let runs = [];
    try {
      runs = (await all()).sort((a, b) => (a.name < b.name ? 1 : -1));
    } catch (e) {
      panel.append("This browser keeps no runs: " + e.message);
    }
    if (runs.length === 0) panel.append("No runs yet: every game you play here is kept.");
    const list = document.createElement("ul");
    for (const run of runs) {
      const item = document.createElement("li");
      const label = document.createElement("span");
      // A run kept by an older page may be longer than any replay: it is not counted through.
      const lines = run.text.length > root.vorlaneBounded.maxReplayBytes ? "too many" :
        run.text.split("\n").filter((l) => l && !l.startsWith("#")).length;
      label.textContent = `${run.name.replace(/^vorlane-|\.replay$/g, "")} (${lines} events${run.scored ? ", scored" : ""})`;
      item.append(label);
      const act = (text, fn) => {
        const b = document.createElement("button");
        b.textContent = text;
        b.addEventListener("click", fn);
        item.append(b);
        return b;
      };
      act("Watch", () => watch(run.name, run.text));
      const shareButton = act("Share", async () => {
        let link;
        try {
          link = await share(run.text);
        } catch (e) {
          shareButton.textContent = e.message;
          return;
        }
        const field = document.createElement("input");
        field.value = link;
        field.readOnly = true;
        field.className = "link";
        item.append(field);
        field.select();
        try {
          await navigator.clipboard.writeText(link);
          shareButton.textContent = `Link copied (${link.length} characters)`;
        } catch (e) {
          shareButton.textContent = `Link below (${link.length} characters)`;
        }
      });
      act("Download", () => download(run.name, run.text));
      act("Delete", async () => {
        await remove(run.name);
        item.remove();
      });
      list.append(item);
    }
    panel.append(list, close);
  }

  root.vorlaneRuns = { recorder, fillPanel, download, all, get };
})(typeof window !== "undefined" ? window : globalThis);
