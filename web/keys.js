// SPDX-License-Identifier: GPL-3.0-or-later
// The PC keyboard as the game reads it: a typed character, or NUL followed by the scan-code character of an
// extended key. Returns [first, second] (second 0 for a character), or null for a key the game never sees,
// which the browser then keeps for itself (Ctrl, Alt and Meta combinations among them).
(function (root) {
  "use strict";
  const controls = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  const extended = {
    ArrowUp: "H", ArrowDown: "P", ArrowLeft: "K", ArrowRight: "M",
    Home: "G", End: "O", PageUp: "I", PageDown: "Q", Insert: "R", Delete: "S",
    F1: ";", F2: "<", F3: "=", F4: ">", F5: "?", F6: "@", F7: "A", F8: "B", F9: "C", F10: "D",
  };

  // The game's font draws printable ASCII, and a replay file names only those characters, so an accented Latin
  // letter is typed as its plain letter and every other character beyond ASCII is not typed at all, as on the
  // desktop. Latin-1 letters from U+00C0 to U+00FF, '.' for a character with no plain letter.
  const latin1Letters = "AAAAAA.CEEEEIIII" + "DNOOOOO.OUUUUY.." + "aaaaaa.ceeeeiiii" + "dnooooo.ouuuuy.y";

  function typedCharacter(c) {
    if (c >= 32 && c < 127) return c;
    if (c >= 0xc0 && c <= 0xff && latin1Letters[c - 0xc0] !== ".") return latin1Letters.charCodeAt(c - 0xc0);
    return -1;
  }

  function pcKeyFor(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    const name = event.key;
    if (Object.prototype.hasOwnProperty.call(controls, name)) return [controls[name], 0];
    if (Object.prototype.hasOwnProperty.call(extended, name)) return [0, extended[name].charCodeAt(0)];
    if (name.length === 1) {
      const c = typedCharacter(name.charCodeAt(0));
      if (c >= 0) return [c, 0];
    }
    return null;
  }

  // A key's name as the settings write it, from where the key lies on the keyboard (so Shift does not change
  // it), in the names every text of the game uses: "Left", "A", "1", "Keypad 4", "Space", "PgDn", "Esc", "F9", ...
  const codeNames = {
    ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down", Enter: "Enter", Escape: "Esc",
    PageDown: "PgDn", PageUp: "PgUp", Insert: "Ins", Delete: "Del",
    NumpadEnter: "Keypad Enter", Backquote: "`", Minus: "-", Equal: "=", BracketLeft: "[", BracketRight: "]",
    Backslash: "\\", Semicolon: ";", Quote: "'", Comma: ",", Period: ".", Slash: "/",
  };
  function keyNameOf(event) {
    const code = event.code || "";
    if (Object.prototype.hasOwnProperty.call(codeNames, code)) return codeNames[code];
    let m = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code);
    if (m) return m[1];
    m = /^Numpad(.+)$/.exec(code);
    if (m) return "Keypad " + m[1];
    return code || event.key || "";
  }

  root.pcKeyFor = pcKeyFor;
  root.keyNameOf = keyNameOf;
})(typeof window !== "undefined" ? window : globalThis);
