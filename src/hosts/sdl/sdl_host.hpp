// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: SDL2 video, keyboard, game controller and audio behind the game's Host interface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/options.hpp"
#include "game/game.hpp"
#include "hosts/desktop/config.hpp"
#include "interface/host.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {

// Where the window reads the wall clock and how it sleeps between looks at its events. The real one is the
// steady clock; a test gives a clock of its own that moves only when the host sleeps.
class WindowTime {
  public:
    virtual ~WindowTime() = default;
    virtual std::int64_t nowUs();
    virtual void sleep(int ms);
};

// The window host, and how a new run in it starts (sound, control) as its settings say.
class WindowHost : public Host {
  public:
    virtual StartSettings startSettings() const = 0;
    // The program is being ended from outside the game (the window system went away): what the run has
    // recorded is closed here, as if the window had been closed at this moment.
    virtual void endedAbruptly(Game&) {}
    // Watching: the recording has come to its end (its quit, the game left, its input run out). The window
    // holds on the last picture, "end of the recording" in its strip, until Esc, Q or a close; a seek from
    // there begins the run again (throws RunRestart).
    virtual void watchedToEnd(Game&) {}
};

// Opens the window and the audio device, as the settings say. With a `replay` (the one the program read for
// --replay), input comes from it (fed by a RunHost around this one, played at normal speed): the player's own
// keys other than the host's and the joystick are ignored, and nothing is recorded; the host learns from it
// where its input ends and the table it started with, and keeps nothing of it. Returns nothing, with `error`
// set, when no window can be opened. A missing or failing audio device only warns: the game then runs
// silently.
std::unique_ptr<WindowHost> makeSdlHost(const Options& options, const Settings& settings,
                                        const Replay* replay, std::string& error, WindowTime* time = nullptr);

}  // namespace vorlane
