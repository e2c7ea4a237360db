// SPDX-License-Identifier: GPL-3.0-or-later
// GameState: the one record of play state, with the names the game's rules use. Positions, steps, score and
// oxygen are single-precision numbers as the game's own are; counters and switches that only ever hold small
// whole numbers are ints. Robots are indexed 0..2 for robots 1..3.
#pragma once

#include <array>
#include <string>

#include "level/level_data.hpp"

namespace vorlane {

// What the man is doing; the numbers are the ones the state dump shows.
enum class MoveState { Walking = 0, Falling = 1, Jumping = 2, Climbing = 3, Sliding = 4, Riding = 6 };

// A robot's robotDir is its walking direction, -1 or 1, until it starts to aim: it then counts from 2, and at
// robotFires it fires.
constexpr float robotAimStart = 2;
constexpr float robotFires = 8;
inline bool robotAiming(float robotDir) {
    return robotDir >= robotAimStart;
}

struct GameState {
    int room = 0;
    std::string startCode;
    int men = 0;
    float score = 0;
    int level = 0;

    int robotsShoot = 0;
    int robotsChase = 0;
    int robotSpeed = 0;
    int beamRange = 0;

    float oxygen = 0;
    int keyCount = 0;
    int keysTaken = 0;

    float playerX = 0;
    float playerY = 0;
    MoveState moveState = MoveState::Walking;
    float stepX = 0;
    float stepY = 0;
    int fallCount = 0;
    int jumpTick = 0;

    std::array<float, 3> robotX{};
    std::array<float, 3> robotY{};
    std::array<float, 3> robotDir{};
    int robotTurn = 0;

    float moverX1 = moverPlaces[0].startX;
    float moverX2 = moverPlaces[1].startX;
    float moverX3 = moverPlaces[2].startX;
    float elevatorX = 0;
    float elevatorStepY = 0;
    int edgeJumpCount = 0;

    int soundOn = 1;
    int keyboardControl = 0;
    std::string lastKey;
    int stickX = 0;
    int stickY = 0;
};

// Room 5's movers 0..2 by number.
inline float& moverX(GameState& s, std::size_t i) {
    return i == 0 ? s.moverX1 : (i == 1 ? s.moverX2 : s.moverX3);
}
// The movers back at their start places (their stamps are not touched).
inline void resetMovers(GameState& s) {
    for (std::size_t i = 0; i < moverPlaces.size(); ++i) moverX(s, i) = moverPlaces[i].startX;
}

}  // namespace vorlane
