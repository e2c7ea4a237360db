// SPDX-License-Identifier: GPL-3.0-or-later
// The test harness: a Game on a host with no window and no waiting, a room really drawn, keys pressed and
// real passes played. Play tests read pixels and fields of the Game afterwards.
#pragma once

#include <string>

#include "driver/run.hpp"
#include "halftime/halftime.hpp"
#include "level/room_drawing.hpp"
#include "play/play.hpp"
#include "scoring/scoring.hpp"
#include "shell/shell.hpp"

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

struct Harness {
    TestHost host;
    Game game{host};
    GameState& state = game.state;
    Screen& screen = game.screen;

    // Sprites built and level tables read, as start-up leaves them; the graphics screen cleared.
    Harness();

    // Puts a room on the screen as entering it does (movers and oxygen reset, layout, status line, keys,
    // robots and the player at the start), without starting the main loop.
    void showRoom(int room);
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

    // One main-loop pass, as the main loop runs it; what it led to.
    PassStep pass();
    // Up to n passes, stopping at the first that leads elsewhere.
    PassStep passes(int n);
    // Enters stages from `first` and runs until just before pass `stopBeforePass` would begin (or the run
    // ends).
    void runStages(Stage first, long stopBeforePass);

    int pixel(int x, int y) const { return pixelColour(game.screen, x, y); }
    // Text of one row of the grid now showing.
    std::string row(int r) const;
};

}  // namespace vorlane::test
