// SPDX-License-Identifier: GPL-3.0-or-later
// The player's settings, kept in the browser's local storage, and the small panel that changes them: how a run
// is steered at start, hold-to-walk, keeping the runs' recordings, the speaker, the loudness, captions and the
// keys (each set by a key pressed in its field, or by touch from a list of keys). The
// same settings as the desktop's config file, each labelled with its name there, with the same defaults.
(function (root) {
  "use strict";
  const storageKey = "vorlane.settings";

  // The game's keys and the page's own, each with the keys that give it (by the names keyNameOf gives).
  const keyActions = [
    ["walk-left", "Walk left", "Left"],
    ["walk-right", "Walk right", "Right"],
    ["climb-up", "Climb up", "Up"],
    ["climb-down", "Climb down", "Down"],
    ["jump", "Jump", "Space"],
    ["step-left", "One step left", "End"],
    ["step-right", "One step right", "PgDn"],
    ["menu", "Leave play for the menu", "Esc"],
    ["pause", "Pause and go on", "Pause, P"],
  ];
  // What each game key types into the game: the PC keyboard's [character, scan code].
  const typed = {
    "walk-left": [0, 0x4b], "walk-right": [0, 0x4d], "climb-up": [0, 0x48], "climb-down": [0, 0x50],
    jump: [32, 0], "step-left": [0, 0x4f], "step-right": [0, 0x51], menu: [27, 0],
  };
  // The keys whose release ends a walk or a climb with hold-to-walk.
  const moving = ["walk-left", "walk-right", "climb-up", "climb-down"];
  // The keys a key field offers to touch, by the names keyNameOf gives (Tab and Backspace stay the field's own).
  const keyChoices = [
    "Left", "Right", "Up", "Down", "Space", "Enter", "Esc", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Pause",
    ..."ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789".split(""),
    ...Array.from({ length: 10 }, (_, i) => "F" + (i + 1)),
    ...Array.from({ length: 10 }, (_, i) => "Keypad " + i),
  ];

  function defaults() {
    const keys = {};
    for (const [name, , key] of keyActions) keys[name] = key.split(", ");
    // The touch pad has no key to let go of that the man could walk on after: letting go stops him there.
    return { control: "auto", holdToWalk: false, touchHoldToWalk: true, speaker: "small", volume: 100, keepRuns: true,
             captions: false, board: "", keys };
  }

  function load() {
    const s = defaults();
    try {
      const stored = JSON.parse(localStorage.getItem(storageKey) || "{}");
      if (["auto", "keyboard", "joystick"].includes(stored.control)) s.control = stored.control;
      if (typeof stored.holdToWalk === "boolean") s.holdToWalk = stored.holdToWalk;
      if (typeof stored.touchHoldToWalk === "boolean") s.touchHoldToWalk = stored.touchHoldToWalk;
      if (typeof stored.keepRuns === "boolean") s.keepRuns = stored.keepRuns;
      if (typeof stored.board === "string") s.board = stored.board.slice(0, 256);
      if (typeof stored.captions === "boolean") s.captions = stored.captions;
      if (["small", "raw"].includes(stored.speaker)) s.speaker = stored.speaker;
      // Keys kept under the names the page once gave them are read in today's.
      const renamed = { PageDown: "PgDn", PageUp: "PgUp", Escape: "Esc", Return: "Enter", Insert: "Ins", Delete: "Del" };
      if (Number.isFinite(stored.volume)) s.volume = Math.max(0, Math.min(100, Math.round(stored.volume)));
      for (const [name] of keyActions)
        if (stored.keys && Array.isArray(stored.keys[name]))
          s.keys[name] = stored.keys[name].map((k) => renamed[String(k)] || String(k));
    } catch (e) {
      // Settings that cannot be read leave the defaults in force.
    }
    return s;
  }

  function save(s) {
    try {
      localStorage.setItem(storageKey, JSON.stringify(s));
    } catch (e) {
      console.warn("vorlane: the settings cannot be kept in this browser", e);
    }
  }

  const settings = load();

  // The action a key gives, or null.
  function actionOf(keyName) {
    for (const [name] of keyActions) if (settings.keys[name].includes(keyName)) return name;
    return null;
  }

  // "Pause or P": the keys of an action, for notices.
  function keysOf(action) {
    return settings.keys[action].join(" or ");
  }

  // Gives `key` to `action` alone: a key gives one action only.
  function bindKey(action, key) {
    if (!key || settings.keys[action].includes(key)) return;
    for (const [other] of keyActions) settings.keys[other] = settings.keys[other].filter((k) => k !== key);
    settings.keys[action].push(key);
  }

  // --- The panel: a form over the page; a key field takes the next key pressed in it, and beside it a list of
  // keys and a Clear button do the same by touch.
  function buildPanel(panel, onChange) {
    const form = document.createElement("form");
    form.method = "dialog";
    const row = (label, input) => {
      const l = document.createElement("label");
      l.textContent = label;
      l.appendChild(input);
      form.appendChild(l);
      return input;
    };
    const control = document.createElement("select");
    for (const [value, text] of [["auto", "auto (joystick when a gamepad is there at start)"],
                                 ["keyboard", "keyboard"], ["joystick", "joystick"]]) {
      const o = document.createElement("option");
      o.value = value;
      o.textContent = text;
      control.appendChild(o);
    }
    row("control: how a run is steered at start", control);
    const hold = row("hold-to-walk: the man stops when the key is let go", document.createElement("input"));
    hold.type = "checkbox";
    const touchHold = row("hold-to-walk on the touch pad", document.createElement("input"));
    touchHold.type = "checkbox";
    const keep = row("keep-runs: every run's recording (the last 50, and those that scored)", document.createElement("input"));
    keep.type = "checkbox";
    const captions = row("captions: the sounds that tell something (oxygen low) in words", document.createElement("input"));
    captions.type = "checkbox";
    const board = row("board address (https://...: a server that plays runs again and ranks them; empty: none)",
                      document.createElement("input"));
    board.type = "url";
    board.placeholder = "no board";
    const speaker = row("speaker: what the square wave plays through", document.createElement("select"));
    for (const [value, text] of [["small", "small (a small speaker: no deep bass, softened treble)"],
                                 ["raw", "raw (the bare square wave)"]]) {
      const o = document.createElement("option");
      o.value = value;
      o.textContent = text;
      speaker.appendChild(o);
    }
    const volume = row("volume", document.createElement("input"));
    volume.type = "range";
    volume.min = 0;
    volume.max = 100;
    const keyFields = {};
    for (const [name, label] of keyActions) {
      const field = row(name + ": " + label.toLowerCase(), document.createElement("input"));
      field.readOnly = true;
      field.dataset.action = name;
      field.title = "Press a key to add it; Backspace clears";
      field.addEventListener("keydown", (event) => {
        event.preventDefault();
        event.stopPropagation();
        if (event.key === "Tab") return;
        if (event.key === "Backspace") settings.keys[name] = [];
        else bindKey(name, root.keyNameOf(event));
        changed();
      });
      keyFields[name] = field;
      // By touch: a key chosen from the list is added, Clear empties the field.
      const choose = document.createElement("select");
      choose.dataset.action = name;
      choose.setAttribute("aria-label", "Add a key to " + name);
      for (const key of ["Add a key...", ...keyChoices]) {
        const o = document.createElement("option");
        o.textContent = key;
        o.value = key === "Add a key..." ? "" : key;
        choose.appendChild(o);
      }
      choose.addEventListener("change", () => {
        bindKey(name, choose.value);
        choose.value = "";
        changed();
      });
      const clear = document.createElement("button");
      clear.type = "button";
      clear.textContent = "Clear";
      clear.dataset.action = name;
      clear.setAttribute("aria-label", "Clear " + name);
      clear.addEventListener("click", () => {
        settings.keys[name] = [];
        changed();
      });
      const touchWays = document.createElement("span");
      touchWays.className = "key-touch";
      touchWays.append(choose, clear);
      field.parentElement.after(touchWays);
    }
    const buttons = document.createElement("div");
    const reset = document.createElement("button");
    reset.type = "button";
    reset.textContent = "Defaults";
    const close = document.createElement("button");
    close.textContent = "Close";
    buttons.append(reset, close);
    form.appendChild(buttons);
    panel.appendChild(form);

    function show() {
      control.value = settings.control;
      hold.checked = settings.holdToWalk;
      touchHold.checked = settings.touchHoldToWalk;
      keep.checked = settings.keepRuns;
      board.value = settings.board;
      captions.checked = settings.captions;
      speaker.value = settings.speaker;
      volume.value = settings.volume;
      for (const [name] of keyActions) keyFields[name].value = settings.keys[name].join(", ");
    }
    function changed() {
      settings.control = control.value;
      settings.holdToWalk = hold.checked;
      settings.touchHoldToWalk = touchHold.checked;
      settings.keepRuns = keep.checked;
      settings.board = board.value.trim().slice(0, 256);
      settings.captions = captions.checked;
      settings.speaker = speaker.value;
      settings.volume = Number(volume.value);
      save(settings);
      show();
      onChange(settings);
    }
    control.addEventListener("change", changed);
    hold.addEventListener("change", changed);
    touchHold.addEventListener("change", changed);
    keep.addEventListener("change", changed);
    board.addEventListener("change", changed);
    captions.addEventListener("change", changed);
    speaker.addEventListener("change", changed);
    volume.addEventListener("input", changed);
    reset.addEventListener("click", () => {
      Object.assign(settings, defaults());
      save(settings);
      show();
      onChange(settings);
    });
    show();
    return show;
  }

  root.vorlaneSettings = { settings, actionOf, keysOf, typed, moving, buildPanel };
})(typeof window !== "undefined" ? window : globalThis);
