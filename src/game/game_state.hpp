// GameState: the one record of play state, with the names the game's rules use. Positions, steps, score and
// oxygen are single-precision numbers as the game's own are; counters and switches that only ever hold small
// whole numbers are ints. Robots are indexed 0..2 for robots 1..3.
#pragma once

#include <array>
#include <string>

namespace vorlane {

// moveState values.
namespace MoveState {
constexpr int walking = 0;
constexpr int falling = 1;
constexpr int jumping = 2;
constexpr int climbing = 3;
constexpr int sliding = 4;
constexpr int riding = 6;
}  // namespace MoveState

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
    int moveState = 0;
    float stepX = 0;
    float stepY = 0;
    int fallCount = 0;
    int jumpTick = 0;

    std::array<float, 3> robotX{};
    std::array<float, 3> robotY{};
    std::array<float, 3> robotDir{};
    int robotTurn = 0;

    float moverX1 = 86;
    float moverX2 = 136;
    float moverX3 = 114;
    float elevatorX = 0;
    float elevatorStepY = 0;
    int edgeJumpCount = 0;

    int soundOn = 1;
    int keyboardControl = 0;
    std::string lastKey;
    int stickX = 0;
    int stickY = 0;
};

// The robots' behaviour for a level; levels above 5 keep the level-5 settings.
void applyLevelSettings(GameState& state);

}  // namespace vorlane
