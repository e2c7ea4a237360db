// SPDX-License-Identifier: GPL-3.0-or-later
// The driver loop over the stages of every folder: it alone enters them, one after another.
#pragma once

#include "game/stage.hpp"

namespace vorlane {

struct Game;

// Enters stages from `first` until the program ends.
void run(Game& g, Stage first = Stage::StartUp);
// Enters one stage and gives the one that follows.
Stage enter(Game& g, Stage stage);

}  // namespace vorlane
