// SPDX-License-Identifier: GPL-3.0-or-later
// The elevators of room 3: three shafts with no car. A man who reaches a shaft's edge is carried up (left and
// right shafts) or down (middle shaft) one row per pass, steers sideways while riding, and drops when he
// steps out of the shaft.
#include "play/play.hpp"

namespace vorlane {

namespace {

// Boarding only happens between these rows; a ride stops one row beyond them (54 up, 178 down).
constexpr float highestBoarding = 55;
constexpr float lowestBoarding = 177;

struct Shaft {
    float centreX;  // elevatorX while riding it
    float stepY;    // -1 carries up, 1 down
};

// In the order they are tried; a boarding band is strictly inside centre - 7 .. centre + 7 at the man's
// middle column, which is where the platforms beside the shaft end.
constexpr Shaft shafts[] = {{160, 1}, {60, -1}, {260, -1}};

}  // namespace

DeviceResult elevatorCheck(Game& g) {
    GameState& s = g.state;
    if (s.moveState == MoveState::Falling || s.playerY < highestBoarding || s.playerY > lowestBoarding)
        return {};
    const float middle = s.playerX + 3;
    for (const Shaft& shaft : shafts) {
        if (shaft.centreX - 7 < middle && middle < shaft.centreX + 7) {
            s.elevatorStepY = shaft.stepY;
            s.moveState = MoveState::Riding;
            s.elevatorX = shaft.centreX;
        }
    }
    return {};
}

PassStep rideStep(Game& g) {
    GameState& s = g.state;

    // Steering: the stick's horizontal axis, or the arrows; any other key rides straight on.
    if (s.keyboardControl != 1) {
        s.stickX = joystickAxis(g, 0);
        s.stepX = 0;
        if (s.stickX < stickPushedLow) s.stepX = -1;
        if (s.stickX > stickPushedHigh) s.stepX = 1;
    } else {
        readLastKey(g);
        if (!s.lastKey.empty()) {
            s.stepX = 0;
            if (lastKeyIs(g, scanCode::left)) s.stepX = -1;
            if (lastKeyIs(g, scanCode::right)) s.stepX = 1;
        }
    }

    // Past the boarding rows the ride has reached its end and holds the man there.
    if (s.playerY < highestBoarding || s.playerY > lowestBoarding) s.elevatorStepY = 0;

    const float fromX = s.playerX, fromY = s.playerY;
    s.playerX += s.stepX;
    s.playerY += s.elevatorStepY;
    if (s.playerY > lowestPlayerY) {
        stampBlock(g.screen, fromX, fromY, g.sprites.manSprite);  // he has left: not drawn again
        return loseLifeBy(g, DeathCause::FellOffBottom);
    }
    moveBlock(g.screen, fromX, fromY, s.playerX, s.playerY, g.sprites.manSprite);

    // Outside the shaft's outline the man has stepped out and drops.
    const float middle = s.playerX + 3;
    if (middle < s.elevatorX - 8 || middle > s.elevatorX + 8) {
        s.moveState = MoveState::Falling;
        s.fallCount = 0;
        s.stepX = 0;
    }
    return std::nullopt;
}

}  // namespace vorlane
