// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the story screen, the high scores, the option defaults, the seven sprites drawn from the level
// data's drawing-command texts and captured, and the level tables; then the title scene. Also the way out to
// text mode.
#include "scoring/scoring.hpp"
#include "shell/shell.hpp"

namespace vorlane {

namespace {

// Draws the next drawing-command text of the level data from the top-left corner of the cleared screen and
// captures the rectangle (1, 1)-(right, bottom) as a sprite.
SpriteBlock drawAndCapture(Game& g, int right, int bottom) {
    const std::string text = readText(g.cursor);
    setPixel(g.screen, 1, 1, 0);
    drawCommands(g.screen, text);
    return captureBlock(g.screen, 1, 1, right, bottom);
}

}  // namespace

void buildSprites(Game& g) {
    Sprites& sp = g.sprites;
    sp.manSprite = drawAndCapture(g, 7, 12);
    clearScreen(g.screen);
    sp.robotSprite = drawAndCapture(g, 7, 12);
    clearScreen(g.screen);
    sp.keySprite = drawAndCapture(g, 7, 12);
    clearScreen(g.screen);
    sp.flatManSprite = drawAndCapture(g, 9, 12);
    clearScreen(g.screen);

    // The inverse man: the man's block copied with every colour c written as 3 - c.
    stampBlock(g.screen, 1, 1, sp.manSprite, StampAction::InvertedCopy);
    sp.inverseManSprite = captureBlock(g.screen, 1, 1, 7, 12);
    clearScreen(g.screen);

    sp.moverSprite = drawAndCapture(g, 15, 2);
    clearScreen(g.screen);
    // Captured two columns wider than the figure; the screen is left as it is.
    sp.dimManSprite = drawAndCapture(g, 9, 12);

    // The spare-man icon stays a text: the status line draws it at each icon place.
    sp.spareManIcon = readText(g.cursor);
}

Task<Stage> startUp(Game& g) {
    showStoryScreen(g);
    loadHighScores(g);
    // The story stays until a key is pressed once the table is read; keys typed before the prompt are
    // dropped.
    discardPendingKeys(g);
    moveCursor(g.screen, 25, 26);
    printText(g.screen, "Press any key to Continue...");
    co_await waitForKey(g);
    // The joystick button needs no enabling here: joystickButton always reads it.
    g.state.soundOn = g.start.soundOn.value_or(1);
    resetMovers(g.state);
    g.state.keyboardControl = g.start.keyboardControl.value_or(0);
    setGraphicsMode(g.screen);
    clearScreen(g.screen);
    buildSprites(g);
    loadLevelTables(g.cursor, g.tables);
    clearScreen(g.screen);
    co_return Stage::ShowTitle;
}

Stage textModeExit(Game& g) {
    beginTextScreen(g.screen);
    clearScreen(g.screen);
    showTextScreen(g.screen);
    return Stage::Exit;
}

}  // namespace vorlane
