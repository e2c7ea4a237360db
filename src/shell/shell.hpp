// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of the shell: start-up, the title scene and its menu, the level prompt and the way out; and the
// story screen and sprites that start-up makes.
#pragma once

#include "game/stage.hpp"
#include "game/task.hpp"

namespace vorlane {

struct Game;

// shell/startup.cpp
Task<Stage> startUp(Game& g);
Stage textModeExit(Game& g);
// The seven sprites drawn from the level data's drawing-command texts and captured.
void buildSprites(Game& g);

// shell/title_menu.cpp
Task<Stage> showTitle(Game& g);
Stage showMenu(Game& g);
Task<Stage> menuLoop(Game& g);
Task<Stage> levelChoice(Game& g);

// shell/info_screens.cpp
void showStoryScreen(Game& g);

}  // namespace vorlane
