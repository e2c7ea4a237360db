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

  // Letters typed beyond ASCII arrive as the code page 437 bytes 128 to 175 that show them.
  const upperHalf = [
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7, 0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5,
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9, 0xff, 0xd6, 0xdc, 0xa2, 0xa3, 0xa5, 0x20a7, 0x192,
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba, 0xbf, 0x2310, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb,
  ];

  function codePage437(c) {
    if (c >= 32 && c < 127) return c;
    const i = upperHalf.indexOf(c);
    if (i >= 0) return 128 + i;
    if (c === 0xdf) return 225;  // sharp s shares its shape with beta
    return -1;
  }

  function pcKeyFor(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    const name = event.key;
    if (Object.prototype.hasOwnProperty.call(controls, name)) return [controls[name], 0];
    if (Object.prototype.hasOwnProperty.call(extended, name)) return [0, extended[name].charCodeAt(0)];
    if (name.length === 1) {
      const c = codePage437(name.charCodeAt(0));
      if (c >= 0) return [c, 0];
    }
    return null;
  }

  root.pcKeyFor = pcKeyFor;
})(typeof window !== "undefined" ? window : globalThis);
