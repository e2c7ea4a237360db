// SPDX-License-Identifier: GPL-3.0-or-later
// The game's test harness: a Game on a host with no window and no waiting, its sprites built and the level
// tables read, keys pressed and the stick moved. Tests read pixels and fields of the Game afterwards. Rooms
// shown and passes played are the play harness's (support/play_harness.hpp).
#pragma once

#include <string>

#include "game/game.hpp"
#include "interface/host.hpp"

namespace vorlane::test {

// Input comes only from what the test puts into the game; time moves without waiting.
struct TestHost : QuietHost {
    long stopBeforePass = -1;  // throw RunStopped just before this pass would begin
    long stopAfterScenePass = -1;
    long waits = 0;
    bool asksToSleep = false;  // at every wait and pass begun, as the page's host may (game/task.hpp)
    MemoryStorage files;
    void waited(Game& g, WaitKind) override {
        ++waits;
        if (asksToSleep) g.sleep.ms = 1;
    }
    void passBegins(Game& g, long number) override {
        if (stopBeforePass >= 0 && number >= stopBeforePass) throw RunStopped{};
        if (asksToSleep) g.sleep.ms = 1;
    }
    void scenePassEnded(Game&, long number) override {
        if (stopAfterScenePass >= 0 && number >= stopAfterScenePass) throw RunStopped{};
    }
    Storage& storage() override { return files; }
};

struct GameHarness {
    TestHost host;
    Game game{host};
    GameState& state = game.state;
    Screen& screen = game.screen;

    // Sprites built and level tables read, as start-up leaves them; the graphics screen cleared.
    GameHarness();

    // Moves the player's stamp to (x, y).
    void placePlayer(float x, float y);
    // Moves robot r's (0..2) stamp to (x, y).
    void placeRobot(int r, float x, float y);
    // Robots up at the top of the screen, out of the man's way.
    void parkRobots();
    // Keys waiting in the buffer.
    void press(Key k);
    void press(char c) { press(Key::character(c)); }
    void pressExtended(char scan) { press(Key::extended(scan)); }
    void stick(int x, int y, bool button = false);

    int pixel(int x, int y) const { return pixelColour(game.screen, x, y); }
    // Text of one row of the grid now showing.
    std::string row(int r) const;
};

}  // namespace vorlane::test
