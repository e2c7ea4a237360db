// SPDX-License-Identifier: GPL-3.0-or-later
// The window's dealings with the process's signals: the message box that says why the game ends, which goes
// with the game when it is killed or asked to stop, and a closed terminal taken as a request to stop.
#pragma once

#include <SDL.h>

#include <string>

namespace vorlane {

// Shows `message` in an error box over `window` (which may be null) and waits until the player closes it
// (its button, Enter or Esc). Where no desktop can show one, SDL returns at once. On Linux the box's own
// process goes with the game, and a stop asked for while the box is up (SIGTERM, SIGINT, SIGHUP) closes it.
void showFailureBox(SDL_Window* window, const std::string& message);

// A closed terminal (SIGHUP) is taken as SIGTERM, which SDL turns into a close of the window; only where
// nothing else was asked for (a game started under nohup keeps ignoring it).
void takeHangUpAsStop();

}  // namespace vorlane
