// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing rooms: the platforms, ladders and slides of a layout block, the fixed figures of rooms 3 and 5, and
// the special room's drawing. What is drawn here is the map play reads.
#include "level/room_drawing.hpp"

#include <string>

#include "level/level_data.hpp"
#include "pc/screen.hpp"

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
    // One step for each of yTop, yTop + 3, ... up to yGrab: the rails run down to yTop + 3n. The grab line
    // lets a man below start climbing.
    drawLadderFigure(s, x, yTop, 1, (yGrab - yTop) / 3 + 1);
    drawLine(s, x, yGrab, x + 6, yGrab, 1);
}

void drawSlide(Screen& s, int x, int y, int length, int direction) {
    // Three strands two pixels apart, closed by a cap at the top and at the bottom.
    const int run = length * direction;
    for (int k = 0; k <= 4; k += 2) drawLine(s, x + k, y, x + k + run, y + length, 2);
    drawLine(s, x, y, x + 4, y, 2);
    drawLine(s, x + run, y + length, x + run + 4, y + length, 2);
}

void drawFixedFigures(Screen& s, int room, const SpriteBlock& moverSprite) {
    if (room == 3) {
        // The three elevator shafts.
        drawBox(s, 52, 50, 68, 189, 2);
        drawBox(s, 152, 50, 168, 189, 2);
        drawBox(s, 252, 50, 268, 189, 2);
    } else if (room == 5) {
        // The movers at their start places and the ramp joining the platforms at (157, 81) and (203, 74).
        for (const MoverPlace& m : moverPlaces)
            stampBlock(s, m.startX, static_cast<float>(m.row), moverSprite);
        drawLine(s, 157, 81, 203, 74, 3);
        drawLine(s, 157, 82, 203, 75, 3);
    }
}

}  // namespace

void drawLadderFigure(Screen& s, int x, int y, int colour, int cells) {
    setPixel(s, x, y, colour);  // places the pen: the first rung covers it
    std::string commands = colour == 1 ? "C1" : "C2";
    for (int i = 0; i < cells; ++i) commands += ladderStep;
    drawCommands(s, commands);
}

void drawRoomLayout(Screen& s, LevelCursor& cursor, int room, const SpriteBlock& moverSprite) {
    drawFixedFigures(s, room, moverSprite);
    readLayoutBlock(
        cursor,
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

void drawSpecialRoom(Screen& s) {
    // The floor in three pieces, with gaps at x 51..59 and 261..269 that lead out of the room.
    drawLine(s, 0, 191, 50, 191, 3);
    drawLine(s, 60, 191, 260, 191, 3);
    drawLine(s, 270, 191, 319, 191, 3);
    // The platform across the screen.
    drawLine(s, 0, 140, 319, 140, 3);
    drawLine(s, 0, 141, 319, 141, 3);

    moveCursor(s, 1, 1, Cursor::Hidden);
    const char* const message[] = {
        "   Welcome to the SPECIAL Room !!! This",
        "is a secret coridoor between rooms. You",
        "may get many extra men & points here...",
        "when you first start this program , you",
        "may start on any room by typing the ",
        "Following....",
        "",
        "                n",
        "",
        "   Where n equals the room number.",
        "Then press `P' to start in that room.",
    };
    for (const char* line : message) printText(s, line, true);

    // The ladder from the platform down to the floor, and its grab line.
    drawLadderFigure(s, 157, 141, 1, 14);
    drawLine(s, 157, 178, 163, 178, 1);
}

}  // namespace vorlane
