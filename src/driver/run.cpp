// SPDX-License-Identifier: GPL-3.0-or-later
// The driver loop: each stage returns the next, and only this loop enters them.
#include "driver/run.hpp"

#include "halftime/halftime.hpp"
#include "play/stages.hpp"
#include "scoring/scoring.hpp"
#include "shell/shell.hpp"

namespace vorlane {

// Runs the game as a chain of stages. enter maps a stage to its function and passes on that
// function's task, play awaits each task and takes its result as the next stage, and run drives
// play for a host that does not suspend. The stages share the Game and do not call one another
// through this loop, so the call depth does not grow as the game goes on.
Task<Stage> enter(Game& g, Stage stage) {
    switch (stage) {
        case Stage::StartUp:
            return startUp(g);
        case Stage::ShowTitle:
            return showTitle(g);
        case Stage::ShowMenu:
            return showMenu(g);
        case Stage::MenuLoop:
            return menuLoop(g);
        case Stage::LevelChoice:
            return levelChoice(g);
        case Stage::StartGame:
            return startGame(g);
        case Stage::NextRoom:
            return nextRoom(g);
        case Stage::EnterRoom:
            return enterRoom(g);
        case Stage::ShowRoom:
            return showRoom(g);
        case Stage::RestartRoom:
            return restartRoom(g);
        case Stage::MainLoop:
            return mainLoop(g);
        case Stage::ClearRoom:
            return clearRoom(g);
        case Stage::LoseLife:
            return loseLife(g);
        case Stage::GameOver:
            return gameOver(g);
        case Stage::EnterHighScore:
            return enterHighScore(g);
        case Stage::ShowHighScores:
            return showHighScores(g);
        case Stage::StartEscape:
            return startEscape(g);
        case Stage::Halftime:
            return halftime(g);
        case Stage::ResumeAfterHalftime:
            return resumeAfterHalftime(g);
        case Stage::TextModeExit:
            return textModeExit(g);
        case Stage::Exit:
            break;
    }
    return Stage::Exit;
}

Task<void> play(Game& g, Stage first) {
    Stage stage = first;
    while (stage != Stage::Exit) {
        // Set before the stage is entered, so a host asked to wait inside it already sees the
        // right one.
        g.stage = stage;
        stage = co_await enter(g, stage);
    }
    // The loop stops before storing Exit, so hosts would otherwise still see the last stage.
    g.stage = Stage::Exit;
}

void run(Game& g, Stage first) {
    now(play(g, first));
}

}  // namespace vorlane
