// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a main-loop pass: the player's handlers, the robots and the room devices.
#pragma once

#include <cstdint>

#include "play/stages.hpp"
#include "scoring/scoring.hpp"

namespace vorlane {

// The lowest playerY at which the man is still in the room; one row more and he has left it through its
// bottom.
constexpr float lowestPlayerY = 180;

// How a room's device step lets the pass go on. Kept to one machine word, so that it comes back in a
// register and not through memory.
struct DeviceResult {
    enum class Then : std::uint8_t { Continue, SkipRobots, EndPass, Leave };
    Then then = Then::Continue;
    bool keyRead = false;       // the device has read this pass's key into lastKey already
    bool xtraBonus = false;     // the hidden ladder's bonus is due before the pass goes on (xtraBonus)
    Stage stage = Stage::Exit;  // with Leave: where control passes (always given with it)
};

// Reads the keyboard into lastKey, as every step of play does: under keyboard control an extended key keeps
// only its scan code. Gives the key as it came.
Key readLastKey(Game& g);
inline bool lastKeyIs(const Game& g, char c) {
    return g.state.lastKey.size() == 1 && g.state.lastKey[0] == c;
}

// One pass of the main loop, in its fixed order; nothing when the pass simply ended. Only a hidden ladder's
// bonus rests within a pass: the main loop awaits it, and a caller that never suspends (a test) plays it
// through here.
PassStep onePass(Game& g);

// play/player.cpp: the handlers for walking (and any unknown state), falling, jumping and climbing. The
// walking control reads the key itself unless the device step already has.
PassStep walkControl(Game& g, bool keyRead = false);
PassStep fallStep(Game& g);
PassStep jumpStep(Game& g);
PassStep climbStep(Game& g);
// The walking step of one pass with stepX already set.
void walk(Game& g);

// play/robots.cpp: robot number robotTurn acts.
PassStep robotStep(Game& g);

// The device step of each room (rooms 1 to 5).
DeviceResult passageCheck(Game& g);       // play/special_room.cpp
DeviceResult slideCheck(Game& g);         // play/slides.cpp
PassStep slideStep(Game& g);              // play/slides.cpp, the handler while sliding
DeviceResult elevatorCheck(Game& g);      // play/elevators.cpp
PassStep rideStep(Game& g);               // play/elevators.cpp, the handler while riding
DeviceResult hiddenLadderCheck(Game& g);  // play/hidden_ladders.cpp
Task<void> xtraBonus(Game& g);            // play/hidden_ladders.cpp
DeviceResult moverCheck(Game& g);         // play/movers.cpp

}  // namespace vorlane
