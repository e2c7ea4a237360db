// Putting a room on the screen: its fixed figures and layout block, the status line, and the keys, robots,
// player and spare-men icons that every (re)start places. What is drawn here is the map play reads.
#include "play/play.hpp"

namespace vorlane {

namespace {

// One rung step of a ladder: the outline of a cell 7 wide and 4 high, leaving the pen 3 rows lower.
constexpr const char* ladderStep = "R6D3L6U3D3";

void drawPlatform(Screen& s, int x1, int y, int x2) {
    // Two rows thick, the lower row one pixel shorter at each end.
    drawLine(s, x1, y, x2, y, 3);
    drawLine(s, x1 + 1, y + 1, x2 - 1, y + 1, 3);
}

void drawLadder(Screen& s, int x, int yTop, int yGrab) {
    // One step for each of yTop, yTop + 3, ... up to yGrab: the rails run down to yTop + 3n.
    const int steps = (yGrab - yTop) / 3 + 1;
    std::string text = "C1";
    for (int i = 0; i < steps; ++i) text += ladderStep;
    setPixel(s, x, yTop, 2);  // only places the pen: the first rung covers it in colour 1
    drawCommands(s, text);
    drawLine(s, x, yGrab, x + 6, yGrab, 1);
}

void drawSlide(Screen& s, int x, int y, int length, int direction) {
    // Three strands two pixels apart, closed by a cap at the top and at the bottom.
    const int run = length * direction;
    for (int k = 0; k <= 4; k += 2) drawLine(s, x + k, y, x + k + run, y + length, 2);
    drawLine(s, x, y, x + 4, y, 2);
    drawLine(s, x + run, y + length, x + run + 4, y + length, 2);
}

void drawFixedFigures(Game& g) {
    Screen& s = g.screen;
    if (g.state.room == 3) {
        // The three elevator shafts.
        drawBox(s, 52, 50, 68, 189, 2);
        drawBox(s, 152, 50, 168, 189, 2);
        drawBox(s, 252, 50, 268, 189, 2);
    } else if (g.state.room == 5) {
        // The movers at their start places and the ramp joining the platforms at (157, 81) and (203, 74).
        stampBlock(s, 86, 23, g.sprites.moverSprite);
        stampBlock(s, 136, 96, g.sprites.moverSprite);
        stampBlock(s, 114, 185, g.sprites.moverSprite);
        drawLine(s, 157, 81, 203, 74, 3);
        drawLine(s, 157, 82, 203, 75, 3);
    }
}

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
    Screen& s = g.screen;
    clearScreen(s);
    if (g.state.room == 6) {
        // The special room is all fixed figures and text; no layout block is read.
        drawSpecialRoom(g);
        return;
    }
    drawFixedFigures(g);
    readLayoutBlock(
        g.cursor,
        [&s](int floorFlag) {
            if (floorFlag == 1) drawLine(s, 0, 191, 319, 191, 3);
        },
        [&s](const LayoutRecord& r) {
            const auto& f = r.field;
            switch (r.kind) {
                case LayoutKind::Platform:
                    drawPlatform(s, f[0], f[1], f[2]);
                    break;
                case LayoutKind::Ladder:
                    drawLadder(s, f[0], f[1], f[2]);
                    break;
                case LayoutKind::Slide:
                    drawSlide(s, f[0], f[1], f[2], f[3]);
                    break;
            }
        });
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

    st.moveState = MoveState::walking;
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
