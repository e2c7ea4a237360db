// The stages of a run. A stage does its work and returns the stage that follows; one driver loop enters them,
// so the stack never grows however long a game runs. A stage that needs an argument finds it in Game.
#pragma once

#include "play/game.hpp"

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

// Enters stages from `first` until the program ends.
void run(Game& g, Stage first = Stage::StartUp);
Stage enter(Game& g, Stage stage);

// shell/startup.cpp, shell/title_menu.cpp, shell/info_screens.cpp
Stage startUp(Game& g);
Stage showTitle(Game& g);
Stage showMenu(Game& g);
Stage menuLoop(Game& g);
Stage levelChoice(Game& g);
Stage textModeExit(Game& g);
void showStoryScreen(Game& g);
void drawSpecialRoom(Game& g);
void buildSprites(Game& g);

// play/main_loop.cpp
Stage startGame(Game& g);
Stage nextRoom(Game& g);
Stage enterRoom(Game& g);
Stage resumeAfterHalftime(Game& g);
Stage mainLoop(Game& g);

// level/room.cpp
Stage showRoom(Game& g);
Stage restartRoom(Game& g);
void drawRoom(Game& g);
void printStatusLine(Game& g);
// restartRoom's work without starting the main loop.
void placeRoomContents(Game& g);

// scoring/keys_lives.cpp
bool collectKey(Game& g);  // true when the room is cleared
Stage clearRoom(Game& g);
Stage loseLife(Game& g);
Stage gameOver(Game& g);
inline Stage loseLifeBy(Game& g, DeathCause cause) {
    g.deathCause = cause;
    return Stage::LoseLife;
}

// scoring/high_scores.cpp
void loadHighScores(Game& g);
Stage enterHighScore(Game& g);
Stage showHighScores(Game& g);

// halftime/escape.cpp and one file per scene
Stage startEscape(Game& g);
Stage halftime(Game& g);
void gapHalftime(Game& g);
void ladderHalftime(Game& g);
void slideHalftime(Game& g);
void movingPlatformHalftime(Game& g);
void pressHalftime(Game& g);

}  // namespace vorlane
