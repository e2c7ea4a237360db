// The page around the game: starts the WebAssembly module, hands it keys, the gamepad, the tab's visibility and
// the stored high-score file, shows its frames on the canvas and plays its tone schedule as a square wave.
// window.vorlaneState(), vorlaneText() and vorlaneStatus() tell what the run is doing.
(function () {
  "use strict";
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const notice = document.getElementById("notice");
  const storagePrefix = "vorlane.";

  function say(text) {
    notice.textContent = text;
    notice.style.display = text ? "block" : "none";
  }

  // --- Sound: one square-wave voice, its schedule laid on the audio clock. Game time and the audio clock are
  // tied at an anchor and re-tied only when they drift apart, so the notes of a tune keep their even lengths.
  const volume = 0.08;
  const leadS = 0.05;
  let audio = null, voice = null, level = null, anchor = null;
  const soundLog = [];  // the first entries laid on the audio clock, for a look from outside

  function startAudio() {
    if (audio) {
      if (audio.state === "suspended" && !document.hidden) audio.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      audio = new AudioContextClass();
      voice = audio.createOscillator();
      voice.type = "square";
      level = audio.createGain();
      level.gain.value = 0;
      voice.connect(level).connect(audio.destination);
      voice.start();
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
      const t = Math.max(audio.currentTime, audioTime(nowUs, nowUs, speed));
      level.gain.cancelScheduledValues(t);
      voice.frequency.cancelScheduledValues(t);
      level.gain.setValueAtTime(0, t);
      return;
    }
    const t = audioTime(startUs, nowUs, speed);
    const end = t + durationUs / 1e6 / speed;
    if (soundLog.length < 256) soundLog.push({ kind, startUs, t, end, frequencyHz });
    if (end <= audio.currentTime) return;
    const from = Math.max(t, audio.currentTime);
    if (kind === 0) {
      voice.frequency.setValueAtTime(frequencyHz, from);
      level.gain.setValueAtTime(volume, from);
      level.gain.setValueAtTime(0, end);
    } else {
      level.gain.setValueAtTime(0, from);
    }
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

  // How long the run took and how many frames it drew, for bench/web_pass.sh.
  const timing = { started: 0, finished: 0, presents: 0 };

  // One turn of the browser's event loop, without the 4 ms that nested timers wait.
  const turns = new MessageChannel();
  const waking = [];
  turns.port1.onmessage = () => waking.shift()();

  const page = {
    yieldTurn(wakeUp) {
      waking.push(wakeUp);
      turns.port2.postMessage(0);
    },
    present(pixels, width, height) {
      timing.presents++;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
    },
    gamepad,
    paused(isPaused) {
      say(isPaused ? "Paused" + (heldByPlayer ? " (Pause goes on)" : "") : "");
      if (audio) isPaused ? audio.suspend() : audio.resume();
      anchor = null;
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
      } catch (e) {
        console.warn("vorlane: the high scores cannot be kept in this browser", e);
      }
    },
    finished(status) {
      timing.finished = performance.now();
      if (status.ending === "failure") say("The game stopped: " + status.message);
      else if (replaying) say("The replay has ended.");
      else say("Goodbye. Reload the page to play again.");
      finish(status);
    },
  };

  // --- Keys: while the game has the focus (anything but the page's own controls), the keys it knows go to it
  // and the browser's own actions for them (scrolling, focus moves, going back) are held back.
  const keyLog = [];
  let heldByPlayer = false;  // the Pause key holds the game as a hidden tab does
  let gamepadSeen = false;

  // What the game reads of the page at every wait lies in the module's memory, written here when it changes.
  function tellGame() {
    if (!ready) return;
    const at = game._vorlane_page_flags() >> 2;
    game.HEAP32[at] = document.hidden || heldByPlayer ? 1 : 0;
    game.HEAP32[at + 1] = gamepadSeen ? 1 : 0;
  }
  document.addEventListener("visibilitychange", tellGame);
  window.addEventListener("gamepadconnected", () => {
    gamepadSeen = true;
    tellGame();
  });
  let game = null;
  let ready = false;  // the module's functions can be called
  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLLabelElement) return;
    if (event.key === "Pause") {
      heldByPlayer = !heldByPlayer;
      tellGame();
      event.preventDefault();
      return;
    }
    const key = window.pcKeyFor(event);
    if (!key) return;
    event.preventDefault();
    startAudio();
    if (!ready) return;
    game._vorlane_key(key[0], key[1]);
    keyLog.push(game.UTF8ToString(game._vorlane_key_name(key[0], key[1])));
  });
  // Alt+Enter fills the screen with the game, as on the desktop; F11 is the browser's own.
  document.addEventListener("keydown", (event) => {
    if (event.altKey && event.key === "Enter" && canvas.requestFullscreen) {
      event.preventDefault();
      document.fullscreenElement ? document.exitFullscreen() : canvas.requestFullscreen();
    }
  });
  canvas.addEventListener("pointerdown", () => {
    canvas.focus();
    startAudio();
  });

  // --- A replay: ?replay=NAME names a file beside the page; a picked file is carried over a reload.
  document.getElementById("replay-file").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    sessionStorage.setItem(storagePrefix + "picked", await file.text());
    const next = new URLSearchParams(params);
    next.delete("replay");
    next.set("picked", file.name);
    location.search = next.toString();
  });

  // --- Shared links: a replay travels in the link's fragment (never sent to a server), compressed with
  // deflate and written in base64url.
  async function squeeze(text, format) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream(format));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  async function unsqueeze(bytes, format) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format));
    return await new Response(stream).text();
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

  // The link that plays `text` in this page, wherever the page lives (a web server or a file on disk).
  async function shareLink(text) {
    const here = location.href.replace(/[?#].*$/, "");
    return here + sharedPrefix + toBase64Url(await squeeze(text, "deflate-raw"));
  }

  async function replayFile() {
    if (location.hash.startsWith(sharedPrefix)) {
      let text;
      try {
        text = await unsqueeze(fromBase64Url(location.hash.slice(sharedPrefix.length)), "deflate-raw");
      } catch (e) {
        throw new Error("the link's replay is damaged (" + e.message + ")");
      }
      return { name: "shared.replay", text };
    }
    if (params.has("picked")) {
      const name = params.get("picked").replace(/[^\w.-]/g, "_") || "picked.replay";
      return { name, text: sessionStorage.getItem(storagePrefix + "picked") || "" };
    }
    const url = params.get("replay");
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ": cannot be read (" + response.status + ")");
    const name = url.split("/").pop().replace(/[^\w.-]/g, "_") || "replay";
    return { name, text: await response.text() };
  }

  async function start() {
    const args = [];
    let replay = null;
    if (replaying) {
      replay = await replayFile();
      args.push("--replay", "/replays/" + replay.name);
      if (params.has("fast")) args.push("--fast");
    }
    for (const option of ["stop-at-ms", "stop-after-passes", "stop-after-scene-passes", "speed"])
      if (params.has(option)) args.push("--" + option, params.get(option));
    if (params.has("mute")) args.push("--mute");

    const config = {
      page,
      arguments: args,
      // The one-file page carries its WebAssembly with it.
      wasmBinary: window.vorlaneWasm ? fromBase64Url(window.vorlaneWasm) : undefined,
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
        timing.started = performance.now();
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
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
  window.vorlaneStatus = () => (ready ? JSON.parse(answer("_vorlane_status_json")) : { ending: "loading" });
  window.vorlaneFinished = finished;
  window.vorlaneKeyLog = keyLog;
  window.vorlaneSoundLog = soundLog;
  window.vorlaneShareLink = shareLink;
  window.vorlaneTiming = timing;

  // A shared link opened in a tab that already shows the page starts its replay.
  window.addEventListener("hashchange", () => {
    if (location.hash.startsWith(sharedPrefix)) location.reload();
  });

  canvas.focus();
  start().catch((error) => {
    say("The game cannot start: " + error.message);
    finish({ ending: "failure", message: error.message });
  });
})();
