// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: starts the WebAssembly module, hands it keys, the gamepad, the tab's visibility and
// the stored high-score file, shows its frames on the canvas and plays its tone schedule as a square wave. It
// keeps every run's recording (runs.js), the player's settings (settings.js), and plays replays from a file, a
// dropped file or a shared link, with a transport to pause, step, speed up and seek.
// window.vorlaneState(), vorlaneText() and vorlaneStatus() tell what the run is doing.
(function () {
  "use strict";
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const notice = document.getElementById("notice");
  const storagePrefix = "vorlane.";
  const bounded = window.vorlaneBounded;  // every replay read or sent, within one bound

  function say(text) {
    notice.textContent = text;
    notice.style.display = text ? "block" : "none";
  }

  // Where the game cannot go on as asked (a damaged link, a file that is no replay or longer than any): one
  // sentence, and a Play button that starts an ordinary game in this page; a game under it is held.
  function strand(sentence) {
    stranded = true;
    tellGame();
    for (const panel of document.querySelectorAll("dialog[open]")) panel.close();
    say(sentence);
    const play = document.createElement("button");
    play.textContent = "Play";
    play.setAttribute("aria-label", "Play");
    play.addEventListener("click", () => location.assign(location.href.replace(/[?#].*$/, "")));
    notice.appendChild(play);
    document.getElementById("transport").classList.remove("on");
    document.getElementById("help").style.display = "";
    play.focus();
  }

  // --- Sound: the speaker (speaker.js), its schedule laid on the audio clock. Game time and the audio clock are
  // tied at an anchor and re-tied only when they drift apart, so the notes of a tune keep their even lengths.
  const { settings, actionOf, keysOf, typed, moving } = window.vorlaneSettings;
  const fullVolume = 0.08;
  const volume = () => (fullVolume * settings.volume) / 100;
  const leadS = 0.05;
  let audio = null, speaker = null, anchor = null;
  const soundLog = [];  // the first entries laid on the audio clock, for a look from outside

  // The speaker's filters as the game's own model gives them at a sample rate: each section's five numbers.
  function speakerFilter(small, sampleRate) {
    if (!ready) return null;
    const at = game._vorlane_speaker_filter(small, sampleRate) >> 3;
    return Array.from(game.HEAPF64.subarray(at, at + 15));
  }

  function startAudio() {
    if (audio) {
      if (audio.state === "suspended" && !document.hidden) audio.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      audio = new AudioContextClass();
      speaker = window.vorlaneSpeaker.create(audio, audio.destination, speakerFilter, settings.speaker);
    } catch (e) {
      audio = null;
    }
  }

  function audioTime(us, nowUs, speed) {
    const relative = audio.currentTime + leadS + (us - nowUs) / 1e6 / speed;
    const at = (a) => a.t0 + (us - a.g0) / 1e6 / speed;
    if (!anchor || anchor.speed !== speed || Math.abs(at(anchor) - relative) > 0.08)
      anchor = { t0: audio.currentTime + leadS, g0: nowUs, speed };
    return at(anchor);
  }

  function sound(kind, startUs, durationUs, frequencyHz, nowUs, speed) {
    if (!audio) return;  // no sound until the first key lets the page start its audio
    if (kind === 2) {  // stop: silence at once, drop everything queued
      speaker.silence(Math.max(audio.currentTime, audioTime(nowUs, nowUs, speed)));
      return;
    }
    const t = audioTime(startUs, nowUs, speed);
    const end = t + durationUs / 1e6 / speed;
    if (soundLog.length < 256) soundLog.push({ kind, startUs, t, end, frequencyHz });
    if (end <= audio.currentTime) return;
    const from = Math.max(t, audio.currentTime);
    if (kind === 0) speaker.tone(from, end, frequencyHz, volume());
    else speaker.rest(from);
  }

  // --- The joystick: the first gamepad's left stick (or its pad), centred at 70, pushed half way at 20 and
  // 120, all the way at 0 and 140; a stick resting near the middle reads centred.
  const deadZone = 0.245;
  function stickReading(v) {
    if (Math.abs(v) < deadZone) return 70;
    return Math.max(0, Math.min(140, Math.round(70 + 100 * v)));
  }

  function gamepad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      const pressed = (i) => pad.buttons[i] && pad.buttons[i].pressed;
      let x = pad.axes.length > 0 ? pad.axes[0] : 0;
      let y = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (pressed(14)) x = -1;
      if (pressed(15)) x = 1;
      if (pressed(12)) y = -1;
      if (pressed(13)) y = 1;
      return stickReading(x) | (stickReading(y) << 8) | (pressed(0) ? 1 << 16 : 0);
    }
    return -1;
  }

  // --- What the module asks of the page.
  let finish;
  const finished = new Promise((resolve) => (finish = resolve));
  const sharedPrefix = "#replay=";
  const replaying = params.has("replay") || params.has("picked") || location.hash.startsWith(sharedPrefix);
  const watching = replaying && !params.has("fast");  // a replay played at its pace has the transport

  // How long the run took and how many frames it drew, for bench/web_pass.sh; how long its replay took to read.
  const timing = { started: 0, finished: 0, presents: 0, firstPicture: 0, replayReadMs: 0 };

  // One turn of the browser's event loop, without the 4 ms that nested timers wait.
  const turns = new MessageChannel();
  const waking = [];
  turns.port1.onmessage = () => waking.shift()();

  const page = {
    yieldTurn(wakeUp) {
      waking.push(wakeUp);
      turns.port2.postMessage(0);
    },
    // The game's frame (320 x 200, or 640 x 200 for the text screen), of which only the rectangles that
    // changed are put on the canvas; the page scales it to the monitor's 4:3.
    present(pixels, width, height, rects) {
      if (timing.presents++ === 0) timing.firstPicture = performance.now();
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      const image = new ImageData(pixels, width, height);
      for (let i = 0; i < rects.length; i += 4)
        context.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    },
    gamepad,
    paused(isPaused) {
      if (!stranded)
        say(isPaused ? (heldByPlayer ? "Paused: " + pauseKeys() + " goes on; Tab reaches the page's buttons" : "Paused") : "");
      if (audio) isPaused ? audio.suspend() : audio.resume();
      anchor = null;
    },
    record(text) {
      if (recorder) recorder.line(text);
    },
    recordFlush(scored) {
      // A run that put a score in the table is kept however many runs follow.
      if (recorder) scored ? recorder.scored() : recorder.flush();
      if (recorder && window.vorlaneBoard) window.vorlaneBoard.gameEnded(recorder.run.text);
    },
    sound,
    loadFile(name) {
      try {
        return localStorage.getItem(storagePrefix + name);
      } catch (e) {
        return null;
      }
    },
    saveFile(name, bytes) {
      try {
        localStorage.setItem(storagePrefix + name, bytes);
        return true;
      } catch (e) {
        console.warn("vorlane: the high scores cannot be kept in this browser", e);
        return false;
      }
    },
    removeFile(name) {
      try {
        localStorage.removeItem(storagePrefix + name);
      } catch (e) {}
    },
    finished(status) {
      timing.finished = performance.now();
      if (recorder) recorder.flush();
      // A replay that failed before any game was made is one the game could not read.
      if (status.ending === "failure" && replaying && status.replay === undefined) {
        console.warn("vorlane: " + status.message);
        strand(`${replayName ? "\u201c" + replayName + "\u201d" : "This"} is not a replay this game can play.`);
      } else if (status.ending === "failure") say("The game stopped: " + status.message);
      else if (replaying) say("The replay has ended.");
      else if (status.ending === "exit") {
        // Esc at the menu ends the run as the game does, on its text screen; the page then begins again at the
        // story screen.
        say("Goodbye.");
        setTimeout(() => location.reload(), leaveMs);
      } else say("The run has stopped. Reload the page to play again.");  // a stop option of the page's words
      finish(status);
    },
  };

  // --- Keys: while the game has the focus (anything but the page's own controls), the keys it knows go to it
  // and the browser's own actions for them (scrolling, focus moves, going back) are held back.
  const keyLog = [];
  let heldByPlayer = false;  // the Pause key holds the game as a hidden tab does
  let stranded = false;  // a sentence with the Play way back shows: the game under it is held
  let gamepadSeen = false;
  const leaveMs = 1200;  // how long the game's last screen shows before the page begins again

  // What the game reads of the page at every wait lies in the module's memory, written here when it changes.
  function tellGame() {
    if (!ready) return;
    const at = game._vorlane_page_flags() >> 2;
    game.HEAP32[at] = document.hidden || heldByPlayer || stranded ? 1 : 0;
    game.HEAP32[at + 1] = gamepadSeen ? 1 : 0;
    game.HEAP32[at + 5] = settings.captions ? 1 : 0;  // PageFlags::captions
  }
  document.addEventListener("visibilitychange", tellGame);
  window.addEventListener("gamepadconnected", () => {
    gamepadSeen = true;
    tellGame();
  });
  let game = null;
  let ready = false;  // the module's functions can be called
  // The man is in play: the game says so in the module's memory.
  const flag = (i) => (ready ? game.HEAP32[(game._vorlane_page_flags() >> 2) + i] : 0);
  const inPlay = () => flag(2) !== 0;
  // What the game waits for (touch.js's prompts), and whether this run has begun a game.
  const prompt = () => flag(3);
  const gameStarted = () => flag(4) !== 0;
  const pauseKeys = () => keysOf("pause");
  const inDialog = (event) => event.target instanceof Element && event.target.closest("dialog, #bar");

  function setHeld(held) {
    heldByPlayer = held;
    tellGame();
  }

  document.addEventListener("keydown", (event) => {
    if (inDialog(event) || event.target instanceof HTMLInputElement) return;
    if (watching && transportKey(event)) return;
    // Held by the player, Tab leaves the game's picture for the page's buttons, as keyboard users expect.
    if (event.key === "Tab" && heldByPlayer) return;
    const name = window.keyNameOf(event);
    const modifiers = event.ctrlKey || event.altKey || event.metaKey;
    // A key that types a character (a letter, a digit, Space) does what it is bound to only while the man is
    // in play, so that P still plays at the menu and a name takes every letter; other keys do it always.
    const typesCharacter = event.key.length === 1;
    const action = modifiers || (typesCharacter && !inPlay() && !heldByPlayer) ? null : actionOf(name);
    if (action === "pause") {
      if (!event.repeat) setHeld(!heldByPlayer);
      event.preventDefault();
      return;
    }
    // In play the keys the settings give the game type the game's keys; elsewhere (the menu, the name entry)
    // every key types itself.
    const key = action && typed[action] ? typed[action] : window.pcKeyFor(event);
    if (!key) return;
    event.preventDefault();
    typeKey(key);
    if (action && moving.includes(action) && !event.repeat) walkKey(event.code, true, key);
  });
  // One key to the game: [character, scan code] as pcKeyFor gives it.
  function typeKey(key) {
    startAudio();
    if (!ready || heldByPlayer) return;
    game._vorlane_key(key[0], key[1]);
    keyLog.push(game.UTF8ToString(game._vorlane_key_name(key[0], key[1])));
  }
  // Hold-to-walk is the game's own: it is told each walking or climbing key pressed (and typed) and each key
  // let go, by a number for where the key lies, and whether the setting is on for it; it decides when the man
  // stops.
  const walkIds = new Map();  // where a key lies (event.code, or a direction of the touch pad), numbered
  function walkKey(where, down, key, holdToWalk) {
    if (!ready || replaying || (down && heldByPlayer)) return;
    if (!walkIds.has(where)) walkIds.set(where, walkIds.size + 1);
    game._vorlane_walk_key(walkIds.get(where), down ? 1 : 0, key ? key[0] : 0, key ? key[1] : 0,
                           holdToWalk ? 1 : 0);
  }
  document.addEventListener("keyup", (event) => {
    if (walkIds.has(event.code)) walkKey(event.code, false, null, settings.holdToWalk);
  });
  window.addEventListener("blur", () => {
    if (ready && !replaying) game._vorlane_walk_focus_lost(settings.holdToWalk ? 1 : 0);
  });
  // The touch controls type the same keys; the pad's directions are walking keys of their own, with the touch
  // hold-to-walk.
  window.vorlaneTouch.attach({
    type: typeKey,
    walk: (direction, down, key) => walkKey("pad " + direction, down, key, settings.touchHoldToWalk),
    pause: () => setHeld(!heldByPlayer),
    prompt,
    replaying,
  });
  canvas.addEventListener("pointerdown", () => {
    canvas.focus();
    startAudio();
  });

  // --- A replay: ?replay=NAME names a file beside the page; a picked, dropped or kept one is carried over a
  // reload, compressed as a link carries it (the browser's session storage holds a few MB of text at most).
  async function watchText(name, text) {
    try {
      sessionStorage.setItem(storagePrefix + "picked", await bounded.pack(text, `\u201c${name}\u201d`));
    } catch (e) {
      return strand(e instanceof bounded.Refused ? e.message
        : `\u201c${name}\u201d is too large for this browser to carry over to its replay page.`);
    }
    const next = new URLSearchParams(params);
    next.delete("replay");
    next.set("picked", name);
    location.href = location.href.replace(/[?#].*$/, "") + "?" + next.toString();
  }
  function watchFile(file) {
    bounded.fromBlob(file, `\u201c${file.name}\u201d`).then((text) => watchText(file.name, text), (e) =>
      strand(e instanceof bounded.Refused ? e.message : `\u201c${file.name}\u201d cannot be read.`));
  }
  document.getElementById("replay-file-button").addEventListener("click", () =>
    document.getElementById("replay-file").click());
  document.getElementById("replay-file").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    if (file) watchFile(file);
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) watchFile(file);
  });

  // --- The panels.
  const settingsPanel = document.getElementById("settings");
  const showSettings = window.vorlaneSettings.buildPanel(settingsPanel, () => {
    tellGame();
    if (speaker) speaker.setKind(settings.speaker);
  });
  document.getElementById("settings-button").addEventListener("click", () => {
    showSettings();
    openPanel(settingsPanel);
  });
  const runsPanel = document.getElementById("runs");
  document.getElementById("runs-button").addEventListener("click", async () => {
    await window.vorlaneRuns.fillPanel(runsPanel, { watch: watchText, share: shareLink });
    openPanel(runsPanel);
  });
  const aboutPanel = document.getElementById("about");
  const versionMeta = document.querySelector('meta[name="version"]');
  document.getElementById("about-version").textContent = versionMeta ? versionMeta.content : "";
  document.getElementById("about-button").addEventListener("click", () => openPanel(aboutPanel));
  // A panel holds the game while it is open, as the Pause key does.
  let heldForPanel = false;
  function openPanel(panel) {
    heldForPanel = !heldByPlayer;
    if (heldForPanel) setHeld(true);
    panel.showModal();
  }
  for (const d of [settingsPanel, runsPanel, aboutPanel])
    d.addEventListener("close", () => {
      if (heldForPanel) setHeld(false);
      heldForPanel = false;
      canvas.focus();
    });

  // --- Watching a replay: buttons and keys to pause, step, change the pace and seek; a strip with the time.
  let replayText = "";
  let replayName = "";
  let watchPaused = false;
  let watchSpeed = 100;
  const clock = document.getElementById("clock");
  const speedButtons = [...document.querySelectorAll('#transport [data-do="speed"]')];

  function watch(what) {
    if (!ready) return;
    if (what === "pause") {
      watchPaused = !watchPaused;
      game._vorlane_watch(0, watchPaused ? 1 : 0);
      if (audio) watchPaused ? audio.suspend() : audio.resume();
    } else if (what === "step") {
      if (!watchPaused) watch("pause");
      game._vorlane_watch(2, 0);
    } else if (what === "back") game._vorlane_watch(6, 0);
    else if (what === "start") game._vorlane_watch(3, 0);
    else if (what === "next-game") game._vorlane_watch(4, 0);
    else if (what === "next-man") game._vorlane_watch(5, 0);
    else if (what === "share") shareLink(replayText).then((link) => {
      say("");
      navigator.clipboard && navigator.clipboard.writeText(link).catch(() => {});
      window.prompt(`A link of ${link.length} characters that plays this replay:`, link);
    }, (e) => say(e.message));
    else if (what === "download") window.vorlaneRuns.download(replayName, replayText);
    if (what === "back" || what === "start") {
      // What was queued for the speaker belongs to the time left behind.
      if (audio) sound(2, 0, 0, 0, 0, 1);
    }
    showTransport();
  }

  function setSpeed(percent) {
    watchSpeed = percent;
    if (ready) game._vorlane_watch(1, percent);
    showTransport();
  }

  function showTransport() {
    document.querySelector('#transport [data-do="pause"]').setAttribute("aria-pressed", String(watchPaused));
    for (const b of speedButtons) b.setAttribute("aria-pressed", String(Number(b.dataset.speed) === watchSpeed));
  }

  // The transport's keys, the same as the window's; the player's keys do not reach a replay anyway.
  function transportKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    const faster = { 100: 200, 200: 400, 400: 1600, 1600: 100 };
    const keys = {
      " ": () => watch("pause"), ".": () => watch("step"), ArrowRight: () => watch("step"),
      f: () => setSpeed(faster[watchSpeed] || 100), ArrowLeft: () => watch("back"), Backspace: () => watch("back"),
      Home: () => watch("start"), n: () => watch("next-game"), m: () => watch("next-man"),
    };
    const act = keys[event.key.length === 1 ? event.key.toLowerCase() : event.key];
    if (!act) return false;
    event.preventDefault();
    act();
    return true;
  }

  function time(ms) {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}.${String(Math.floor(ms % 1000 / 100))}`;
  }

  function startTransport() {
    document.getElementById("transport").classList.add("on");
    document.getElementById("help").style.display = "none";
    document.getElementById("transport").addEventListener("click", (event) => {
      const b = event.target.closest("button");
      if (!b) return;
      if (b.dataset.do === "speed") setSpeed(Number(b.dataset.speed));
      else watch(b.dataset.do);
      canvas.focus();
    });
    showTransport();
    // Ten times a second is enough for the eye, and keeps the page from drawing the strip at every frame.
    setInterval(() => {
      if (!ready) return;
      // At the end of the recording the policy's words stand in place of the pass, as in the window.
      const end = game.UTF8ToString(game._vorlane_watch_end_text());
      const text = `${time(game._vorlane_clock_ms())}  ${end || "pass " + game._vorlane_passes()}  ` +
                   game.UTF8ToString(game._vorlane_input_text());
      if (clock.textContent !== text) clock.textContent = text;
    }, 100);
  }

  // --- Shared links: a replay travels in the link's fragment (never sent to a server), compressed with
  // deflate and written in base64url (bounded.js).
  function fromBase64Url(text) {
    const s = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  // The link that plays `text` in this page, wherever the page lives (a web server or a file on disk).
  function shareLink(text) {
    return bounded.shareLink(text, location.href.replace(/[?#].*$/, ""));
  }

  async function replayFile() {
    if (location.hash.startsWith(sharedPrefix)) {
      let text;
      try {
        text = await bounded.unpack(location.hash.slice(sharedPrefix.length), "This link\u2019s replay");
      } catch (e) {
        if (e instanceof bounded.Refused) throw e;
        console.warn("vorlane: the link's replay cannot be read", e);
        text = "";
      }
      // A link cut short, emptied or of random characters holds no replay.
      if (!text.trim()) throw new Stranded("This link\u2019s replay is damaged: it may have been cut short when it was copied.");
      return { name: "shared.replay", text };
    }
    if (params.has("picked")) {
      const name = params.get("picked").replace(/[^\w.-]/g, "_") || "picked.replay";
      const carried = sessionStorage.getItem(storagePrefix + "picked") || "";
      return { name, text: await bounded.unpack(carried, `\u201c${name}\u201d`).catch((e) => {
        if (e instanceof bounded.Refused) throw e;
        return "";
      }) };
    }
    const url = params.get("replay");
    const response = await fetch(url).catch(() => null);
    if (!response || !response.ok)
      throw new Stranded(`The replay \u201c${url}\u201d cannot be read${response ? " (" + response.status + ")" : ""}.`);
    const name = url.split("/").pop().replace(/[^\w.-]/g, "_") || "replay";
    return { name, text: await bounded.fromResponse(response, `The replay \u201c${url}\u201d`) };
  }

  let recorder = null;

  // How a run of the player's own starts: control as set, or by the gamepads the browser shows now.
  function startControl() {
    if (settings.control === "keyboard") return 1;
    if (settings.control === "joystick") return 0;
    return gamepad() >= 0 ? 0 : 1;
  }

  // A replay the page cannot read leaves the player a way to play.
  class Stranded extends Error {}

  function cannotStart(error) {
    if (error instanceof Stranded || error instanceof bounded.Refused) strand(error.message);
    else say("The game cannot start: " + error.message);
    finish({ ending: "failure", message: error.message });
  }

  // The game's module is one for every browser: its waits give the browser its event loop back, and the page
  // resumes the game from a timer (vorlane_wake).
  const hasWasm = typeof WebAssembly === "object" && typeof WebAssembly.instantiate === "function";
  const wasmCarried = window.vorlaneWasm;

  async function start() {
    const args = [];
    let replay = null;
    if (replaying) {
      const reading = performance.now();
      replay = await replayFile().finally(() => (timing.replayReadMs = performance.now() - reading));
      replayText = replay.text;
      replayName = replay.name;
      args.push("--replay", "/replays/" + replay.name);
      if (!watching) args.push("--fast");
      else startTransport();
    } else if (settings.keepRuns) {
      // A run is kept once it has begun a game: a page only opened and left keeps nothing.
      recorder = window.vorlaneRuns.recorder(gameStarted);
      window.addEventListener("pagehide", () => recorder.flush());
      document.addEventListener("visibilitychange", () => document.hidden && recorder.flush());
    }
    for (const option of ["stop-at-ms", "stop-after-passes", "stop-after-scene-passes", "speed"])
      if (params.has(option)) args.push("--" + option, params.get(option));
    if (params.has("mute")) args.push("--mute");

    const config = {
      page,
      arguments: args,
      // The one-file page carries its WebAssembly with it.
      wasmBinary: wasmCarried ? fromBase64Url(wasmCarried) : undefined,
      preRun: [
        (module) => {
          // Kept out of the game's own directory, where a replay named HS would pass for the score table.
          if (!replay) return;
          module.FS.mkdir("/replays");
          module.FS.writeFile("/replays/" + replay.name, replay.text);
        },
      ],
      onRuntimeInitialized: () => {
        ready = true;
        gamepadSeen = gamepadSeen || gamepad() >= 0;
        tellGame();
        if (!replaying) config._vorlane_start_settings(startControl(), -1);
        // The runs beyond those the game keeps go once the module can say how many that is.
        if (recorder) recorder.start(config._vorlane_runs_kept());
        if (window.vorlaneOffline) window.vorlaneOffline.keepModule(["vorlane.wasm"]);
        timing.started = performance.now();
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
    if (!hasWasm) {
      say("This browser cannot run the game: it has no WebAssembly, or it is switched off.");
      finish({ ending: "failure", message: "no WebAssembly" });
      return;
    }
    game = config;  // the module's functions appear on its config object as it loads
    await createVorlane(config);
    canvas.focus();
  }

  function answer(fn) {
    return ready ? game.UTF8ToString(game[fn]()) : "null";
  }

  window.vorlaneStateText = () => answer("_vorlane_state_json");
  window.vorlaneState = () => JSON.parse(window.vorlaneStateText());
  window.vorlaneText = () => JSON.parse(answer("_vorlane_text"));
  window.vorlanePrompt = prompt;
  window.vorlaneStatus = () => (ready ? JSON.parse(answer("_vorlane_status_json")) : { ending: "loading" });
  window.vorlaneFinished = finished;
  window.vorlaneKeyLog = keyLog;
  window.vorlaneSoundLog = soundLog;
  // The speaker: the kind it plays now ("small", "raw", or null before any sound), and its model's filters and
  // gain (small 1 or 0, a sample rate) for a look from outside.
  window.vorlaneSpeakerNow = () => (speaker ? speaker.kind() : null);
  window.vorlaneSpeakerFilter = speakerFilter;
  window.vorlaneSpeakerGain = (small, hz, sampleRate) => (ready ? game._vorlane_speaker_gain(small, hz, sampleRate) : null);
  window.vorlaneShareLink = shareLink;
  window.vorlaneTiming = timing;
  window.vorlaneRecording = () => (recorder ? recorder.run : null);

  // A shared link opened in a tab that already shows the page starts its replay.
  window.addEventListener("hashchange", () => {
    if (location.hash.startsWith(sharedPrefix)) location.reload();
  });

  canvas.focus();
  start().catch(cannotStart);
})();
