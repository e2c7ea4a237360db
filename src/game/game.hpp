// SPDX-License-Identifier: GPL-3.0-or-later
// Game: everything of one run, and the services the game's rules call that touch time, input or sound.
// No mutable globals: a test makes as many games as it likes, each on its own host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_state.hpp"
#include "game/high_score_table.hpp"
#include "game/stage.hpp"
#include "game/task.hpp"
#include "interface/host.hpp"
#include "level/level_data.hpp"
#include "pc/input.hpp"
#include "pc/pace.hpp"
#include "pc/random.hpp"
#include "pc/screen.hpp"
#include "pc/sound.hpp"

namespace vorlane {

struct Sprites {
    SpriteBlock manSprite, robotSprite, keySprite, flatManSprite, inverseManSprite, moverSprite, dimManSprite;
    std::string spareManIcon;  // the seventh drawing-command text, drawn on the status line
};

// How a run starts where the host or a replay says so; left empty, start-up's own defaults hold (sound on,
// joystick control).
struct StartSettings {
    std::optional<int> soundOn;
    std::optional<int> keyboardControl;
};

// The game's own values of soundOn: 1 with sound, -2 without (S at the menu trades them).
inline int soundOnValue(bool on) {
    return on ? 1 : -2;
}

enum class DeathCause { OutOfOxygen, CaughtByRobot, FellTooFar, FellOffBottom };

struct Game {
    explicit Game(Host& h);

    Host& host;
    GameState state;
    LevelTables tables;
    LevelCursor cursor;
    Sprites sprites;
    HighScoreTable highScores;
    std::string highScorePath = "HS";
    Screen screen;
    Input input;
    Sound sound;
    Random random;
    StartSettings start;

    std::int64_t clockUs = 0;  // game time: moves only where the game waits
    long passes = 0;           // main-loop passes since start
    long scenePasses = 0;      // halftime scene passes since start
    bool menuStatic = false;   // set by P and V at the menu: the title no longer animates

    // The game now being played, as the hosts that keep results see it: set going by a new game from the
    // menu, ended by game over or Esc.
    bool playing = false;
    int roomsCleared = 0;
    // A practice run (its player went back in time): its games enter no score in the high-score table.
    bool practice = false;

    // The stage being entered, for a host that shows what the game waits for (the page's touch controls);
    // Exit before the run begins and once it has ended.
    Stage stage = Stage::Exit;

    // The frames of the game's tasks, and the sleep a host has asked for (game/task.hpp).
    FrameStack frames;
    HostSleep sleep;

    // Arguments of the stage about to be entered.
    DeathCause deathCause = DeathCause::OutOfOxygen;
    int highScoreRank = 0;
};

// A wait of the game, already taken on game time, that a host may sleep at (game/task.hpp).
using Rest = RestOf<Game>;

// Game time moves on by `us`; the host catches up, takes in input, presents.
inline Rest waitUs(Game& g, std::int64_t us, WaitKind kind) {
    if (us > 0) g.clockUs += us;
    hostWaited(g.host, g, kind);
    return Rest{&g};
}
// A pause of n empty counting steps.
Rest pauseSteps(Game& g, int n);
// A main-loop pass begins: the host is told, then the pass is counted. The host may hold the game at this
// moment (the page's watcher, paused), so the main loop awaits announcePass before countPass; beginPass does
// both for a caller that never rests.
inline Rest announcePass(Game& g) {
    g.host.passBegins(g, g.passes + 1);
    return Rest{&g};
}
inline void countPass(Game& g) {
    ++g.passes;
}
inline void beginPass(Game& g) {
    (void)announcePass(g);
    countPass(g);
}
// A main-loop pass has ended: its wait.
inline Rest endPass(Game& g) {
    return waitUs(g, pace::passUs, WaitKind::Pass);
}
// A halftime scene pass has run: its wait, then the count.
Task<void> endScenePass(Game& g);

// Never waits: an empty key when none is waiting.
Key readKey(Game& g);
// readKey until a key comes, with an idle wait between empty polls.
Task<Key> waitForKey(Game& g);
void discardPendingKeys(Game& g);
// Axis 0 samples the joystick and gives x; axis 1 gives y of the latest sample.
int joystickAxis(Game& g, int axis);
// -1 while the first button is held, else 0.
int joystickButton(Game& g, int button);

// Queues a tone of `frequencyHz` for `ticks` clock ticks; 0 ticks silences at once and empties the queue. A
// full queue is waited for on game time, but not rested at: the page's host sleeps at the next wait awaited.
void playTone(Game& g, double frequencyHz, double ticks);
// Queues music; in the foreground, the rest until it has sounded.
Rest playMusic(Game& g, std::string_view text);

}  // namespace vorlane
