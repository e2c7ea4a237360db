// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of a run, by name. A stage does its work and returns the stage that follows; the driver loop
// (driver/run.hpp) enters them, so the stack never grows however long a game runs. Each folder declares the
// stages it holds; a stage that needs an argument finds it in Game.
#pragma once

namespace vorlane {

enum class Stage {
    None,  // inside a pass: go on, the pass ended normally
    StartUp,
    ShowTitle,
    ShowMenu,
    MenuLoop,
    LevelChoice,
    StartGame,
    NextRoom,
    EnterRoom,
    ShowRoom,
    RestartRoom,
    MainLoop,
    ClearRoom,
    LoseLife,  // game.deathCause
    GameOver,
    EnterHighScore,  // game.highScoreRank
    ShowHighScores,
    StartEscape,
    Halftime,
    ResumeAfterHalftime,
    TextModeExit,
    Exit,
};

}  // namespace vorlane
