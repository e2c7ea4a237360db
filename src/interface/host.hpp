// SPDX-License-Identifier: GPL-3.0-or-later
// The one interface between the game and the machine it runs on. A host moves pixels, keys, samples and time;
// it never decides a game rule. The headless host runs on game time without waiting; the SDL host sleeps
// until the wall clock catches up and shows a window.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "interface/storage.hpp"

namespace vorlane {

struct Game;
class SoundSink;

// What the game is waiting for when its clock moves.
enum class WaitKind { Pass, ScenePass, Pause, Poll, Sound };

// How a game came to its end: all men lost (the GAME OVER box), or Esc pressed in play.
enum class GameEnd { Over, Left };

class Host {
  public:
    virtual ~Host() = default;

    // The game is about to read the keyboard or the joystick: deliver whatever input is due at this game
    // time.
    virtual void poll(Game& game) = 0;

    // Main-loop pass `number` (counted from 1 at program start) is about to begin.
    virtual void passBegins(Game& game, long number) = 0;

    // Halftime scene pass `number` (counted from 1 at program start) has just run, its end wait included.
    virtual void scenePassEnded(Game& game, long number) = 0;

    // Where the host plays the sound schedule, if it plays it at all.
    virtual SoundSink* soundSink() { return nullptr; }

    // Where the game's files (the high-score table) are kept between runs.
    virtual Storage& storage() = 0;

    // A game has just ended, its score, level and rooms cleared in the game, with the place it takes in the
    // high-score table (0: none, and always none in a practice run). Called after the GAME OVER box, or as
    // Esc leaves play for the menu.
    virtual void gameEnded(Game& /*game*/, GameEnd /*how*/, int /*rank*/) {}

    // Something the player should be told that is no part of the game's screen (a damaged high-score table
    // kept aside): said on standard error, and a window shows it over the picture for a moment, never in the
    // game's screen, a screenshot or a dump.
    virtual void notice(const std::string& text) { std::fprintf(stderr, "vorlane: %s\n", text.c_str()); }

    // The game has failed and the program is about to end with `message` on standard error; a host whose
    // player may never see standard error (a window started from a desktop menu) shows it too.
    virtual void failed(const std::string& /*message*/) {}

  protected:
    // Game time (game.clockUs) has just moved on. A real host sleeps until the wall clock reaches it, takes
    // in input, and presents the screen if it changed; a host that must give its caller the thread back to
    // sleep (the page) asks the game for it in game.sleep instead (game/task.hpp). May throw QuitRequested or
    // RunStopped. Reached only through hostWaited.
    virtual void waited(Game& game, WaitKind kind) = 0;
    friend void hostWaited(Host& host, Game& game, WaitKind kind);
};

// The one way to a host's wait: the game's every wait, and a host's that wraps another, go through it.
inline void hostWaited(Host& host, Game& game, WaitKind kind) {
    host.waited(game, kind);
}

// A host that does nothing at any moment the game calls it: no window, no waiting, no input of its own. The
// headless runner's host and the tests' hosts derive from it and override only the moments they care about.
class QuietHost : public Host {
  public:
    void poll(Game&) override {}
    void passBegins(Game&, long) override {}
    void scenePassEnded(Game&, long) override {}

  protected:
    void waited(Game&, WaitKind) override {}
};

// The window was closed or the replay said quit: the run ends where it stands.
struct QuitRequested {};

// A stop option of the runner was met: the run ends where it stands, normally.
struct RunStopped {};

// The host goes back in time: the run begins again from program start with a fresh game on the same host,
// which catches up on what it has recorded (a seek back in a replay, a rewind while playing).
struct RunRestart {};

// The game itself failed (a file that cannot be written, a music text it could never play): exit status 1.
struct GameFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vorlane
