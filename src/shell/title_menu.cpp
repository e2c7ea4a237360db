// SPDX-License-Identifier: GPL-3.0-or-later
// The title scene with its walking man, the main menu and its loop, and the level prompt before a game.
// Until the first game or high-score view the menu animates the scene between key polls; afterwards it only
// waits.
#include <string>

#include "game/tunes.hpp"
#include "interface/host.hpp"
#include "level/room_drawing.hpp"
#include "pc/pace.hpp"
#include "shell/shell.hpp"

namespace vorlane {

namespace {

// Where the scene's moving platform waits for the man at the start of each circuit.
constexpr float platformStartX = 131;
constexpr float platformY = 90;

// The menu lines from `firstRow` (20 to 24) down. The two sound lines are of one length, as are the two
// control lines, so a reprint covers the old line completely.
void printMenuLines(Game& g, int firstRow) {
    Screen& s = g.screen;
    if (firstRow <= 20) {
        moveCursor(s, 20, 10);
        printText(s, "P   -  Play game", true);
    }
    if (firstRow <= 21) {
        moveCursor(s, 21, 10);
        printText(s, g.state.soundOn == 1 ? "S   -  Play Sound on " : "S   -  Play Sound off", true);
    }
    if (firstRow <= 22) {
        moveCursor(s, 22, 10);
        printText(s, g.state.keyboardControl == 1 ? "C   -  Keyboard Control" : "C   -  Joystick Control",
                  true);
    }
    moveCursor(s, 23, 10);
    printText(s, "V   -  View High Scores", true);
    moveCursor(s, 24, 8);
    printText(s, "`esc' -  Exit to DOS");
}

void drawMenuBox(Game& g) {
    fillBox(g.screen, 53, 146, 258, 198, 0);
    drawBox(g.screen, 53, 146, 258, 198, 3);
    printMenuLines(g, 20);
}

// One step of the man's circuit: right along the top, down the slide, across on the carried platform, down
// the ladder, left along the floor and up the lift shaft. The figure lives in playerX/playerY with its step
// in stepX/stepY and the platform in moverX1; a game sets them all afresh when it starts.
Task<void> animateTitle(Game& g) {
    GameState& st = g.state;
    Screen& s = g.screen;
    float& x = st.playerX;
    float& y = st.playerY;
    float& p = st.moverX1;
    co_await pauseSteps(g, 50);
    if (y <= 107) {
        if (y == 48 && x == 4) {
            // Back at the top of the shaft: a new circuit, with the platform fetched back to its start.
            st.stepX = 1;
            st.stepY = 0;
            stampBlock(s, p, platformY, g.sprites.moverSprite);
            p = platformStartX;
            stampBlock(s, p, platformY, g.sprites.moverSprite);
        }
        if (x == 50) st.stepY = 1;
        if (x == 80) st.stepY = 0;
        if (x == 251) st.stepX = 0, st.stepY = 1;
    }
    if (y > 107) {
        if (x == 251) st.stepX = -1, st.stepY = 0;
        if (x == 4) st.stepX = 0, st.stepY = -1;
    }
    // Once the man is on it the platform carries him across the gap, as far as x 185.
    if (p + 3 < x && p < 185) {
        moveBlock(s, p, platformY, p + 1, platformY, g.sprites.moverSprite);
        p += 1;
    }
    const float fromX = x, fromY = y;
    x += st.stepX;
    y += st.stepY;
    moveBlock(s, fromX, fromY, x, y, g.sprites.manSprite);
}

bool isLetter(const Key& k, char upper) {
    return k.length == 1 && (k.first == upper || k.first == static_cast<char>(upper - 'A' + 'a'));
}

}  // namespace

Task<Stage> showTitle(Game& g) {
    Screen& s = g.screen;
    moveCursor(s, 1, 20);
    printText(s, "vorlane", true);
    moveCursor(s, 2, 20);
    printText(s, "  tev", true);

    // The top ledge and the slide down from it to the middle platform.
    drawLine(s, 12, 60, 80, 60, 3);
    drawLine(s, 13, 61, 79, 61, 3);
    drawLine(s, 50, 61, 56, 61, 2);
    for (int i = 50; i <= 56; i += 2) drawLine(s, i, 61, i + 27, 88, 2);
    drawLine(s, 50, 90, 130, 90, 3);
    drawLine(s, 51, 91, 129, 91, 3);

    g.state.moverX1 = platformStartX;
    stampBlock(s, g.state.moverX1, platformY, g.sprites.moverSprite);

    drawLine(s, 200, 90, 280, 90, 3);
    drawLine(s, 201, 91, 279, 91, 3);

    // The ladder down to the floor.
    drawLadderFigure(s, 251, 91, 1, 7);

    // The floor and the lift shaft at the left.
    drawLine(s, 0, 120, 280, 120, 3);
    drawLine(s, 1, 121, 279, 121, 3);
    drawBox(s, 0, 40, 15, 120, 2);

    drawMenuBox(g);

    g.state.playerX = 30;
    g.state.playerY = 48;
    g.state.stepX = 1;
    g.state.stepY = 0;
    stampBlock(s, g.state.playerX, g.state.playerY, g.sprites.manSprite);
    moveCursor(s, 1, 1, Cursor::Hidden);

    // The title tune plays in the background even with the sound switched off; any menu key stops it.
    co_await playTitleTune(g);
    co_return Stage::MenuLoop;
}

Stage showMenu(Game& g) {
    moveCursor(g.screen, keep, keep, Cursor::Hidden);
    drawMenuBox(g);
    g.state.startCode.clear();
    return Stage::MenuLoop;
}

Task<Stage> menuLoop(Game& g) {
    GameState& st = g.state;
    for (;;) {
        const Key k = readKey(g);
        if (k.empty()) {
            if (!g.menuStatic) {
                co_await animateTitle(g);
                continue;
            }
            // Nothing typed at the still menu: nothing to collect, and the loop rests until the next poll.
            co_await waitUs(g, pace::pollUs, WaitKind::Poll);
            continue;
        }
        if (k.length == 1 && k.first == keyChar::esc) co_return Stage::TextModeExit;
        if (isLetter(k, 'S')) {
            playTone(g, 40, 0);
            st.soundOn = -1 - st.soundOn;  // 1 and -2 trade places
            printMenuLines(g, 21);
            st.startCode.clear();
        } else if (isLetter(k, 'C')) {
            playTone(g, 40, 0);
            st.keyboardControl = 1 - st.keyboardControl;
            printMenuLines(g, 22);
            st.startCode.clear();
        } else if (isLetter(k, 'P')) {
            g.menuStatic = true;
            playTone(g, 40, 0);
            co_return Stage::LevelChoice;
        } else if (isLetter(k, 'V')) {
            g.menuStatic = true;
            playTone(g, 40, 0);
            co_return Stage::ShowHighScores;
        } else {
            // Anything else is part of a start code; a code cannot grow past four characters.
            st.startCode += k.text();
            if (st.startCode.size() > 4) st.startCode.clear();
        }
    }
}

Task<Stage> levelChoice(Game& g) {
    Screen& s = g.screen;
    clearScreen(s);
    moveCursor(s, 23, 4, Cursor::Hidden);
    printText(s, "(Can you find the Special room?)", true);
    moveCursor(s, 12, 14);
    printText(s, "Level (1-5)?");
    for (;;) {
        const Key k = co_await waitForKey(g);
        if (k.first < '1' || k.first > '5') continue;  // an extended key's first character is NUL
        printText(s, k.text(), true);
        g.state.level = k.first - '0';
        co_return Stage::StartGame;
    }
}

}  // namespace vorlane
