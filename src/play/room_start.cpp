// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a room on the screen: its drawing, the status line, and the keys, robots, player and spare-men
// icons that every (re)start places.
#include "game/game.hpp"
#include "level/room_drawing.hpp"
#include "play/stages.hpp"

namespace vorlane {

namespace {

// Rooms 1..6 index the tables 0..5.
std::size_t roomIndex(const GameState& state) {
    return static_cast<std::size_t>(state.room - 1);
}

}  // namespace

Stage showRoom(Game& g) {
    drawRoom(g);
    printStatusLine(g);
    return Stage::RestartRoom;
}

void drawRoom(Game& g) {
    clearScreen(g.screen);
    // The special room is all fixed figures and text; no layout block is read.
    if (g.state.room == 6)
        drawSpecialRoom(g.screen);
    else
        drawRoomLayout(g.screen, g.cursor, g.state.room, g.sprites.moverSprite);
}

void printStatusLine(Game& g) {
    Screen& s = g.screen;
    moveCursor(s, 25, 1);
    printText(s, g.tables.roomName[roomIndex(g.state)]);
    moveCursor(s, 25, 26);
    printText(s, "Score-");
    printNumber(s, g.state.score);
    moveCursor(s, 1, 1);
}

Stage restartRoom(Game& g) {
    placeRoomContents(g);
    return Stage::MainLoop;
}

void placeRoomContents(Game& g) {
    GameState& st = g.state;
    const LevelTables& t = g.tables;
    Screen& s = g.screen;
    const std::size_t room = roomIndex(st);

    st.keyCount = t.roomKeyCount[room];
    for (int k = 0; k < st.keyCount && k < 20; ++k) {
        const auto key = static_cast<std::size_t>(k);
        stampBlock(s, t.keyX[room][key], t.keyY[room][key], g.sprites.keySprite);
    }

    for (std::size_t r = 0; r < 3; ++r) {
        st.robotX[r] = t.robotStartX[room][r];
        st.robotY[r] = t.robotStartY[room][r];
        stampBlock(s, st.robotX[r], st.robotY[r], g.sprites.robotSprite);
    }

    st.moveState = MoveState::Walking;
    st.stepX = 0;
    st.stepY = 0;
    st.keysTaken = 0;

    st.playerX = t.startX[room];
    st.playerY = t.startY[room];
    stampBlock(s, st.playerX, st.playerY, g.sprites.manSprite);

    // Spare men: the icon area is wiped, then one icon for each man beyond the one in play, three at most.
    moveCursor(s, 25, 22);
    printText(s, "    ");
    for (int i = 1; i <= st.men - 1 && i <= 3; ++i) {
        setPixel(s, 6 * i + 176, 192, 0);
        drawCommands(s, g.sprites.spareManIcon);
    }

    st.robotDir = {1, -1, 1};
    st.robotTurn = 0;
    moveCursor(s, 1, 1);
}

}  // namespace vorlane
