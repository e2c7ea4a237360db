// SPDX-License-Identifier: GPL-3.0-or-later
// Room 1's hidden passage to the special room: jumping again and again at the right edge uncovers a short
// platform with a ladder, and standing at one spot on it takes the man into the special room with five men.
#include "level/room_drawing.hpp"
#include "play/play.hpp"

namespace vorlane {

namespace {

// The passage shows in the pass in which the count of jumping passes at the edge reaches this.
constexpr int passageCount = 40;
// Where the man stands on the passage platform to be taken in.
constexpr float entranceX = 310;
constexpr float entranceY = 148;

void drawPassage(Screen& scr) {
    drawLine(scr, 300, 160, 319, 160, 3);
    drawLine(scr, 301, 161, 319, 161, 3);
    // The grab line lets a man on the floor start climbing up.
    drawLine(scr, 305, 178, 311, 178, 1);
    drawLadderFigure(scr, 305, 161, 1, 7);
}

}  // namespace

DeviceResult passageCheck(Game& g) {
    GameState& s = g.state;
    if (s.playerX > 300 && s.moveState == MoveState::Jumping) {
        s.edgeJumpCount += 2;
        if (s.edgeJumpCount == passageCount) {
            // The man is lifted off while the passage is drawn, so his stamp does not mix with it.
            stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
            drawPassage(g.screen);
            stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
        }
        return {};
    }
    if (s.playerX == entranceX && s.playerY == entranceY) {
        // Straight to the room's drawing: oxygen, movers and the edge count carry over.
        s.room = 6;
        s.men = 5;
        return {.then = DeviceResult::Then::Leave, .stage = Stage::ShowRoom};
    }
    return {};
}

}  // namespace vorlane
