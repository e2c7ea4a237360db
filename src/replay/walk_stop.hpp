// SPDX-License-Identifier: GPL-3.0-or-later
// Hold-to-walk: the walking and climbing keys the player holds down, and the stop (holdToWalkStopKey, Ins)
// typed for him when he lets the last of them go. Decided once here for every host that
// takes a player's keys (the window and the page): a host tells it what the player does and the moments the
// game gives it, and types what it answers. No host's types here: a key is known by an int the host gives it
// (a scan code, the page's number for a key) with the game's Key it types.
//
// When the stop goes in: at a read of the input inside a main-loop pass, under keyboard control, with nothing
// else on its way to the game (the key buffer empty, no key the host took in still to go in) and game time on
// a whole millisecond. Recorded as an ordinary key stamped with that millisecond.
// - Keys typed before the letting go have all been read first, so the stop ends the walk they began, and the
//   stop is the very key this read gives the walking control (or the climbing, riding or falling step, where
//   any key but the arrows, End, PgDn, Space and Esc stops the walk and does nothing else; its scan-code
//   character means nothing to any room's device).
// - Never at a prompt, a halftime scene or between passes: the game-over box's first read of a key comes
//   after the last pass's end, and a key wait or a scene forgets a stop owed.
// - Under joystick control the arrows do not walk, so nothing is stopped.
// - Every replay reads it just here: a replay hands the game the keys due at a millisecond at its first call
//   at that game time, and the game reads the buffer only after a call of the host, so with the buffer empty
//   at this read, the stop is the next key read in the replay too. Stamping it for a pass instead would need
//   a second kind of input in the window's own record of the run, which its rewind plays again.
#pragma once

#include <optional>
#include <vector>

#include "game/game.hpp"
#include "interface/host.hpp"
#include "pc/input.hpp"

namespace vorlane {

// With hold-to-walk, letting go of the last walking or climbing key types this key, Ins, which the game reads
// in play only as "stop": an extended key that no handler or device gives a meaning of its own.
inline const Key holdToWalkStopKey = Key::extended('R');

class WalkStop {
  public:
    // The moments the game gives the host, passed on: a main-loop pass is about to begin (keyboard control
    // is what steers the man in it); the game waits.
    void passBegins(const Game& g) {
        inPlay_ = inPass_ = true;
        keyboard_ = g.state.keyboardControl == 1;
    }
    void waited(WaitKind kind);

    // A walking or climbing key pressed (not a repeat): held from now on, typing `key`, and no stop is owed.
    void pressed(int id, Key key);
    // A key let go, `holdToWalk` when the setting is on for it. The last walking key let go in play owes a
    // stop. The newest let go while an older one is still held (Up tapped while Right is held down) answers
    // the held one's key, for the host to type again so that the man goes on the way the player still holds
    // him (under keyboard control only: the arrows walk only then).
    std::optional<Key> released(int id, bool holdToWalk);
    // The focus went: keys held then never report being let go, so they count as let go now.
    void focusLost(bool holdToWalk);

    // At a read of the input (Host::poll): true when the stop owed goes in now. `hostKeysWaiting`: keys the
    // host has taken in that the game has not been given yet. The host types holdToWalkStopKey at once and
    // records it at the millisecond game time stands on, then calls taken().
    bool due(const Game& g, bool hostKeysWaiting) const {
        return owed_ && inPass_ && !hostKeysWaiting && g.state.keyboardControl == 1 &&
               g.input.keys.count == 0 && g.clockUs % 1000 == 0;
    }
    void taken() { owed_ = false; }

  private:
    struct Held {
        int id;
        Key key;
    };
    std::vector<Held> held_;  // in the order pressed
    bool owed_ = false;
    bool inPlay_ = false;    // main-loop passes are running: no key wait or scene since the last began
    bool inPass_ = false;    // inside a main-loop pass, before its end wait
    bool keyboard_ = false;  // keyboard control, as the last pass began
};

}  // namespace vorlane
