// SPDX-License-Identifier: GPL-3.0-or-later
// The driver loop over the stages of every folder: it alone enters them, one after another.
#pragma once

#include "game/stage.hpp"
#include "game/task.hpp"

namespace vorlane {

struct Game;

// Enters stages from `first` until the program ends, on a host that never asks to give the thread back.
void run(Game& g, Stage first = Stage::StartUp);
// The same as a task, for a host that may: while it is not done, the game has suspended at a wait and the
// host resumes it (game/task.hpp).
Task<void> play(Game& g, Stage first = Stage::StartUp);
// Enters one stage and gives the one that follows.
Task<Stage> enter(Game& g, Stage stage);

}  // namespace vorlane
