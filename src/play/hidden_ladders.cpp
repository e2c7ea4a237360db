// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible ladders of room 4: a table of spots where pushing up or down starts a climb though no ladder
// is drawn, and the X-TRA bonus paid at the top of one of them. Under keyboard control this step also reads
// the key the walking control acts on in the same pass, and says so.
#include <span>
#include <string>

#include "interface/host.hpp"
#include "play/play.hpp"

namespace vorlane {

namespace {

// A spot matches when playerX lies strictly between the bounds and playerY is exactly the row given.
struct Spot {
    float leftX, rightX;
    float playerY;
    bool bonus;  // the X-TRA spot at the top of the first ladder
};

// Up spots and down spots, each tried in this order; the first match wins. Each pair is one ladder's two
// ends; the third up spot has no partner, so that ladder can only be climbed upwards.
constexpr Spot upSpots[] = {
    {66, 70, 97, false},     // to 52, the X-TRA spot
    {0, 4, 176, false},      // to 47
    {85, 89, 176, false},    // to 138, one way only
    {273, 277, 178, false},  // to 151
    {307, 311, 129, false},  // to 56
};
constexpr Spot downSpots[] = {
    {66, 70, 52, true},      // to 97
    {0, 4, 47, false},       // to 176
    {273, 277, 151, false},  // to 178
    {307, 311, 56, false},   // to 129
};

enum class Command { None, Up, Down };

Command readCommand(Game& g) {
    GameState& s = g.state;
    if (s.keyboardControl != 1) {
        // The latest sample's vertical value: the joystick is not sampled again here.
        s.stickY = joystickAxis(g, 1);
        if (s.stickY < stickPushedLow) return Command::Up;
        if (s.stickY > stickPushedHigh) return Command::Down;
        return Command::None;
    }
    // Only the arrows count here; plain keys (space, Esc, letters) are left for the walking control of this
    // pass.
    if (readLastKey(g).length != 2) return Command::None;
    if (lastKeyIs(g, scanCode::up)) return Command::Up;
    if (lastKeyIs(g, scanCode::down)) return Command::Down;
    return Command::None;
}

}  // namespace

DeviceResult hiddenLadderCheck(Game& g) {
    GameState& s = g.state;
    if (s.moveState != MoveState::Walking) return {};

    const Command command = readCommand(g);
    // Under keyboard control the key of this pass is now in lastKey, for the walking control.
    DeviceResult result;
    result.keyRead = s.keyboardControl == 1;
    if (command == Command::None) return result;

    const float stepY = command == Command::Up ? -1.0f : 1.0f;
    const Spot* match = nullptr;
    for (const Spot& spot :
         command == Command::Up ? std::span<const Spot>(upSpots) : std::span<const Spot>(downSpots)) {
        if (spot.leftX < s.playerX && s.playerX < spot.rightX && s.playerY == spot.playerY) {
            match = &spot;
            break;
        }
    }
    // No spot here: the walking control treats the command as usual, and may find a drawn ladder.
    if (match == nullptr) return result;

    s.moveState = MoveState::Climbing;
    s.fallCount = 0;
    s.stepY = stepY;

    // The first row of the climb is taken here; the climbing step carries him on in the same pass.
    stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
    s.playerY += s.stepY;
    stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);

    if (!match->bonus) return result;
    // The pass plays the bonus's flashing next, then skips the robots.
    result.xtraBonus = true;
    result.then = DeviceResult::Then::SkipRobots;
    return result;
}

Task<void> xtraBonus(Game& g) {
    GameState& s = g.state;
    moveCursor(g.screen, 1, 1);
    printText(g.screen, std::string(28, ' '), true);

    // Twenty sweeps through the sixteen background colours, each step with a rising tone. Every step holds
    // for one tone's length of game time, so the flashing looks the same with the sound off.
    for (int i = 1; i <= 20; ++i) {
        for (int j = 0; j <= 15; ++j) {
            if (s.soundOn == 1) playTone(g, 40 + i * j, 0.1);
            setBackgroundColour(g.screen, j);
            co_await waitUs(g, 5000, WaitKind::Pause);
        }
    }

    // Paid once between two showings of the menu: it leaves its mark in the start code.
    if (s.startCode.empty()) s.score += 10000;
    s.startCode = "X-TRA";
    setBackgroundColour(g.screen, 0);
}

}  // namespace vorlane
