// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker as the page plays it, the same sound as the window's: a band-limited square wave per run of
// notes, each run after silence started afresh so that it begins on a rising edge at its start time, through
// the speaker's filters (the game's own coefficients, handed over by the module) as IIR filter nodes.
(function (root) {
  "use strict";
  const kinds = ["small", "raw"];  // the speaker setting's values, as the window's settings file names them
  // A note that starts within this many seconds of the run's end goes on from it, with the wave's phase kept,
  // as the window plays a tone that follows another without a gap.
  const joinS = 1e-4;

  // The filter chain from `input` to `output`: one IIR filter node per section, each section's b0, b1, b2, a1,
  // a2 as five numbers of `sections`. Returns the nodes made, so that they can be taken apart again.
  function chain(context, input, output, sections) {
    const nodes = [];
    let from = input;
    for (let i = 0; sections && i + 5 <= sections.length; i += 5) {
      const [b0, b1, b2, a1, a2] = sections.slice(i, i + 5);
      if (b0 === 1 && b1 === 0 && b2 === 0 && a1 === 0 && a2 === 0) continue;  // a section that passes all
      const node = context.createIIRFilter([b0, b1, b2], [1, a1, a2]);
      from.connect(node);
      nodes.push(node);
      from = node;
    }
    from.connect(output);
    return nodes;
  }

  // A speaker on `context`, played into `destination`. `filterOf(small, sampleRate)` gives the filters' sections
  // (null while the module cannot say yet: the wave then plays bare until it can).
  function create(context, destination, filterOf, kind) {
    const level = context.createGain();
    level.gain.value = 0;
    let nodes = [];
    let built = null;  // the kind the chain was built for
    let runs = [];     // the oscillators laid on the clock: { osc, start, end }
    let current = null;

    function build() {
      const want = kinds.includes(kind) ? kind : "small";
      if (built === want) return;
      const sections = filterOf(want === "small" ? 1 : 0, context.sampleRate);
      if (!sections) return;
      level.disconnect();
      for (const n of nodes) n.disconnect();
      nodes = chain(context, level, destination, sections);
      built = want;
    }
    level.connect(destination);
    build();

    // Moves a run's end; an oscillator already ended takes no more stops.
    function stopAt(r, t) {
      r.end = Math.max(t, r.start);
      try {
        r.osc.stop(r.end);
      } catch (e) {
        // ended already
      }
    }

    function prune() {
      runs = runs.filter((r) => r.end > context.currentTime);
    }

    return {
      setKind(k) {
        kind = k;
        build();
      },
      kind: () => built,
      nodes: () => nodes.length,
      // A tone of `hz` from `from` to `end` (audio clock seconds), at `gain`.
      tone(from, end, hz, gain) {
        build();
        level.gain.setValueAtTime(gain, from);
        if (current && from >= current.start && from <= current.end + joinS) {
          current.osc.frequency.setValueAtTime(hz, from);
          stopAt(current, end);
          return;
        }
        prune();
        const osc = context.createOscillator();
        osc.type = "square";
        osc.frequency.value = hz;
        osc.connect(level);
        osc.start(from);
        osc.stop(end);
        current = { osc, start: from, end };
        runs.push(current);
      },
      // Silence from `from` on in the run that sounds then.
      rest(from) {
        if (current && current.end > from) stopAt(current, from);
      },
      // Silence from `t` on, and nothing laid on the clock after it sounds.
      silence(t) {
        for (const r of runs)
          if (r.end > t) stopAt(r, t);
        current = null;
        prune();
      },
    };
  }

  root.vorlaneSpeaker = { kinds, chain, create };
})(typeof window !== "undefined" ? window : globalThis);
