// SPDX-License-Identifier: GPL-3.0-or-later
// The touch controls: a pad for the left thumb (the four directions, and the diagonals as two keys held), Jump,
// the two single steps and Pause for the right, and a row of the keys the game waits for now (any key at the
// story screen, the menu's keys, the level digits, the phone's own keyboard for a start code or a name). They
// show once the page is touched (or at start on a touch screen) and hide again while a keyboard or a gamepad
// is used. Every control is a button with a name, so screen readers and tests find them alike.
(function (root) {
  "use strict";
  const doc = root.document;

  // The page's keys as the PC keyboard types them: [character, scan code].
  const pcKeys = {
    left: [0, 0x4b], right: [0, 0x4d], up: [0, 0x48], down: [0, 0x50], jump: [32, 0],
    "step-left": [0, 0x4f], "step-right": [0, 0x51], escape: [27, 0], enter: [13, 0], backspace: [8, 0],
  };
  const letter = (c) => [c.charCodeAt(0), 0];

  // What the game waits for (the page reads it from the game), and the row of keys each wait shows.
  const prompts = { none: 0, anyKey: 1, menu: 2, levelChoice: 3, nameEntry: 4, inGame: 5 };
  const rows = {
    [prompts.anyKey]: [["Continue", () => letter(" ")]],
    [prompts.menu]: [["Play", () => letter("p")], ["Sound", () => letter("s")], ["Control", () => letter("c")],
                     ["Scores", () => letter("v")], ["Leave", () => pcKeys.escape], ["Type", null]],
    [prompts.levelChoice]: [1, 2, 3, 4, 5].map((n) => [`Level ${n}`, () => letter(String(n))]),
    [prompts.nameEntry]: [["Type", null]],
    [prompts.inGame]: [["Leave", () => pcKeys.escape]],
  };

  let api = null;  // what the page lends: type(key), walk(direction, down, key), pause(), prompt(), replaying
  let shownRow = -1;

  function button(name, text, className) {
    const b = doc.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.setAttribute("aria-label", name);
    if (className) b.className = className;
    return b;
  }

  // --- The layer: the pad left of the picture (under it in portrait), the buttons right of it, the row of
  // keys under the picture.
  const pad = doc.createElement("div");
  pad.id = "touch-pad";
  pad.className = "touch-controls";
  const padCells = [null, "up", null, "left", null, "right", null, "down", null];
  const glyphs = { up: "\u25b2", left: "\u25c0", right: "\u25b6", down: "\u25bc" };
  const padButtons = {};
  for (const d of padCells) {
    if (!d) {
      pad.appendChild(doc.createElement("span"));
      continue;
    }
    const b = button(d[0].toUpperCase() + d.slice(1), glyphs[d]);
    b.dataset.direction = d;
    padButtons[d] = b;
    pad.appendChild(b);
  }
  const side = doc.createElement("div");
  side.id = "touch-buttons";
  side.className = "touch-controls";
  const sideButtons = [
    ["Step left", "\u21e4", "step-left"], ["Step right", "\u21e5", "step-right"],
    ["Pause", "||", "pause"], ["Jump", "Jump", "jump"],
  ].map(([name, text, key]) => {
    const b = button(name, text, key === "jump" ? "jump" : "");
    b.dataset.key = key;
    side.appendChild(b);
    return b;
  });
  const keysRow = doc.createElement("div");
  keysRow.id = "touch-keys";
  keysRow.className = "touch-controls";
  // The phone's keyboard types into this field; every letter goes on to the game as a key and the field stays
  // empty but for one space, so that Backspace always has something to delete.
  const field = doc.createElement("input");
  field.id = "touch-type";
  field.setAttribute("aria-label", "Letters for the game");
  for (const [k, v] of [["autocomplete", "off"], ["autocorrect", "off"], ["autocapitalize", "characters"],
                        ["spellcheck", "false"], ["enterkeyhint", "done"]])
    field.setAttribute(k, v);
  const rest = " ";

  const style = doc.createElement("style");
  style.textContent = `
    .touch-controls { display: none; }
    body.touch .touch-controls { display: grid; }
    body.touch #stage { display: grid; grid-template: "picture picture" 1fr "keys keys" auto "pad buttons" auto
      / 1fr 1fr; }
    body.touch #picture { grid-area: picture; }
    #touch-pad { grid-area: pad; grid-template-columns: repeat(3, 56px); grid-template-rows: repeat(3, 56px);
      gap: 4px; align-self: center; justify-self: start; margin: 8px 16px; touch-action: none; user-select: none;
      -webkit-user-select: none; }
    #touch-buttons { grid-area: buttons; grid-template-columns: repeat(2, 64px); grid-auto-rows: 56px; gap: 8px;
      align-self: center; justify-self: end; margin: 8px 16px; touch-action: none; user-select: none;
      -webkit-user-select: none; }
    #touch-keys { grid-area: keys; grid-auto-flow: column; justify-content: center; gap: 6px; padding: 4px;
      touch-action: none; min-height: 48px; }
    body.touch #touch-keys:empty { visibility: hidden; }
    .touch-controls button { font: inherit; color: #55ffff; background: #000; border: 2px solid #55ffff;
      border-radius: 8px; min-width: 48px; min-height: 48px; padding: 0 6px; touch-action: none; }
    .touch-controls button.down { color: #000; background: #55ffff; }
    #touch-buttons .jump { font-weight: bold; }
    body.touch #screen { -webkit-touch-callout: none; user-select: none; -webkit-user-select: none; }
    #touch-type { width: 1px; height: 1px; opacity: 0; border: 0; padding: 0; margin: 0; font-size: 16px; }
    body.touch #help, body.replaying .touch-controls { display: none; }
    @media (orientation: landscape) {
      body.touch #stage { grid-template: "pad picture buttons" 1fr "pad keys buttons" auto / auto 1fr auto; }
      #touch-pad, #touch-buttons { align-self: end; margin: 8px; }
      #touch-keys { grid-auto-flow: row; grid-template-columns: repeat(6, auto); }
    }`;
  doc.head.appendChild(style);

  // --- Showing and hiding.
  function show() {
    if (!doc.body.classList.contains("touch")) {
      doc.body.classList.add("touch");
      root.dispatchEvent(new Event("resize"));  // the picture's box changed
    }
  }
  function hide() {
    if (!doc.body.classList.contains("touch")) return;
    doc.body.classList.remove("touch");
    releaseAll();
    root.dispatchEvent(new Event("resize"));
  }

  // --- The fingers: each finger down holds the keys of what it touches for as long as it stays, so several
  // fingers work at once (walk and jump together). A finger on the pad holds the directions of the cell under
  // it, following it as it slides.
  const fingers = new Map();  // pointerId -> { on: "pad" | a side button, held: Set of directions }
  const heldDirections = () => {
    const all = new Set();
    for (const f of fingers.values()) if (f.on === "pad") for (const d of f.held) all.add(d);
    return all;
  };

  function padDirections(event) {
    const r = pad.getBoundingClientRect();
    const nx = (event.clientX - r.left) / r.width * 3, ny = (event.clientY - r.top) / r.height * 3;
    const held = new Set();
    if (nx < 1) held.add("left");
    else if (nx >= 2) held.add("right");
    if (ny < 1) held.add("up");
    else if (ny >= 2) held.add("down");
    return held;
  }

  function showHeld() {
    const held = heldDirections();
    for (const [d, b] of Object.entries(padButtons)) b.classList.toggle("down", held.has(d));
  }

  // A finger's pad directions become `now`: the directions newly held are typed (across first, then up or
  // down), and the game is told of each direction held and let go, for hold-to-walk. Those let go together
  // go oldest first, so that a diagonal let go is one letting go, not the newest over the other.
  let padOrder = [];  // the directions held, in the order they were typed
  function padMoved(finger, now) {
    const before = heldDirections();
    finger.held = now;
    const after = heldDirections();
    for (const d of padOrder.filter((d) => !after.has(d))) api.walk(d, false);
    padOrder = padOrder.filter((d) => after.has(d));
    for (const d of ["left", "right", "up", "down"]) {
      if (after.has(d) && !before.has(d)) {
        api.type(pcKeys[d]);
        api.walk(d, true, pcKeys[d]);
        padOrder.push(d);
      }
    }
    showHeld();
  }

  pad.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    if (!api) return;
    pad.setPointerCapture && pad.setPointerCapture(event.pointerId);
    const finger = { on: "pad", held: new Set() };
    fingers.set(event.pointerId, finger);
    padMoved(finger, padDirections(event));
  });
  pad.addEventListener("pointermove", (event) => {
    const finger = fingers.get(event.pointerId);
    if (!finger || finger.on !== "pad") return;
    const now = padDirections(event);
    if ([...now].join() !== [...finger.held].join()) padMoved(finger, now);
  });
  function fingerUp(event) {
    const finger = fingers.get(event.pointerId);
    if (!finger) return;
    if (finger.on === "pad") padMoved(finger, new Set());
    else finger.on.classList.remove("down");
    fingers.delete(event.pointerId);
  }
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    pad.addEventListener(type, fingerUp);
    side.addEventListener(type, fingerUp);
  }
  function releaseAll() {
    for (const id of [...fingers.keys()]) fingerUp({ pointerId: id });
  }

  // A side button acts as its finger lands; Jump and the steps are one press each, as a key is.
  function sideKey(key) {
    if (key === "pause") api.pause();
    else api.type(pcKeys[key]);
  }
  side.addEventListener("pointerdown", (event) => {
    const b = event.target.closest("button");
    if (!b || !api) return;
    event.preventDefault();
    fingers.set(event.pointerId, { on: b, held: new Set() });
    b.classList.add("down");
    sideKey(b.dataset.key);
  });
  // Pressed without a finger (a keyboard's Enter or Space, a screen reader): one press.
  side.addEventListener("click", (event) => {
    const b = event.target.closest("button");
    if (b && api && event.detail === 0) sideKey(b.dataset.key);
  });
  pad.addEventListener("click", (event) => {
    const b = event.target.closest("button");
    if (!b || !api || event.detail !== 0) return;
    const d = b.dataset.direction;
    api.type(pcKeys[d]);
    api.walk(d, true, pcKeys[d]);
    api.walk(d, false);
  });

  // --- The row of keys for what the game waits for now.
  function fillRow(prompt) {
    if (prompt === shownRow) return;
    shownRow = prompt;
    const hadFocus = doc.activeElement === field;
    keysRow.textContent = "";
    for (const [name, key] of rows[prompt] || []) {
      const b = button(name, name);
      if (key) {
        // A finger types the key as it lands, as the pad and Jump do; a click (a mouse, a keyboard's Enter, a
        // screen reader) types it once too, but not again after a finger.
        let byFinger = false;
        b.addEventListener("pointerdown", (event) => {
          if (event.pointerType !== "touch") return;
          byFinger = true;
          api.type(key());
        });
        b.addEventListener("click", () => {
          if (!byFinger) api.type(key());
          byFinger = false;
        });
      } else b.addEventListener("click", () => focusField());
      keysRow.appendChild(b);
    }
    if ((rows[prompt] || []).some(([, key]) => !key)) {
      keysRow.appendChild(field);
      if (hadFocus) field.focus();
    }
  }

  function focusField() {
    if (field.value !== rest) field.value = rest;
    field.focus();
    field.setSelectionRange(rest.length, rest.length);
  }

  // Letters typed or pasted (the phone's keyboard sends no key codes for most of them) go on one by one.
  function typeText(text) {
    for (const c of text) {
      const key = root.pcKeyFor({ key: c });
      if (key) api.type(key);
    }
  }
  field.addEventListener("beforeinput", (event) => {
    if (!api) return;
    const t = event.inputType;
    if (t === "insertCompositionText") return;  // taken whole when the composition ends
    event.preventDefault();
    if (t === "deleteContentBackward") api.type(pcKeys.backspace);
    else if (t === "insertLineBreak" || t === "insertParagraph") api.type(pcKeys.enter);
    else if (t.startsWith("insert") && event.data) typeText(event.data);
  });
  field.addEventListener("compositionend", (event) => {
    if (event.data) typeText(event.data);
    field.value = rest;
  });
  field.addEventListener("keydown", (event) => {
    if (!api) return;
    if (event.key === "Enter") {
      event.preventDefault();
      api.type(pcKeys.enter);
    } else if (event.key === "Backspace") {
      event.preventDefault();
      api.type(pcKeys.backspace);
    }
  });
  field.addEventListener("input", () => {
    // Whatever got past the handlers above (an old browser without beforeinput) is typed and cleared.
    if (field.value.startsWith(rest) && field.value.length > rest.length) typeText(field.value.slice(rest.length));
    field.value = rest;
  });

  // The page hands over what the controls need once the game is there.
  function attach(lent) {
    api = lent;
    const stage = doc.getElementById("stage");
    const picture = doc.getElementById("picture");
    stage.insertBefore(pad, picture);
    stage.appendChild(side);
    stage.appendChild(keysRow);
    if (api.replaying) doc.body.classList.add("replaying");
    const canvas = doc.getElementById("screen");
    // A tap on the picture where the game waits for any key goes on; at the name entry it brings up the
    // phone's keyboard.
    let touched = false;
    canvas.addEventListener("pointerup", (event) => {
      touched = event.pointerType === "touch";
      if (touched && !api.replaying && api.prompt() === prompts.anyKey) api.type(letter(" "));
    });
    // The field takes the focus at the tap's click, the last of its events, which no later one moves away.
    canvas.addEventListener("click", () => {
      if (touched && !api.replaying && api.prompt() === prompts.nameEntry) focusField();
    });
    // Touching the page shows the controls; a touch screen shows them from the start.
    doc.addEventListener("pointerdown", (event) => {
      if (event.pointerType === "touch") show();
    }, true);
    if (root.matchMedia && root.matchMedia("(hover: none) and (pointer: coarse)").matches) show();
    // A key pressed on a keyboard (not the phone's own, which types into the field) hides them.
    doc.addEventListener("keydown", (event) => {
      if (event.target !== field && event.isTrusted && event.key !== "Unidentified") hide();
    }, true);
    // A long press on the controls or the picture brings up no menu of the browser's.
    for (const e of [pad, side, keysRow, canvas])
      e.addEventListener("contextmenu", (event) => {
        if (doc.body.classList.contains("touch")) event.preventDefault();
      });
    root.addEventListener("gamepadconnected", hide);
    root.addEventListener("blur", releaseAll);
    fillRow(api.prompt());
    setInterval(() => {
      if (doc.body.classList.contains("touch")) fillRow(api.prompt());
    }, 100);
  }

  root.vorlaneTouch = { attach, show, hide, prompts };
})(typeof window !== "undefined" ? window : globalThis);
