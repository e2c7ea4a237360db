// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing rooms from the level data: the figures every room is built of, a room's fixed figures and layout
// block, and the special room's drawing. Only the screen and the level data are touched here.
#pragma once

namespace vorlane {

struct LevelCursor;
struct Screen;
struct SpriteBlock;

// A ladder of `cells` rungs 3 rows apart, rails at x and x + 6, from row y to y + 3 * cells, in colour 1
// or 2. The pen starts at (x, y) and ends on the left rail at the bottom.
void drawLadderFigure(Screen& s, int x, int y, int colour, int cells);

// Rooms 1 to 5: the fixed figures (room 3's shafts, room 5's movers at their start and its ramp), then the
// layout block under the cursor, which is left on the next block.
void drawRoomLayout(Screen& s, LevelCursor& cursor, int room, const SpriteBlock& moverSprite);

// The special room: its floor with two gaps, the platform, its message and the ladder down.
void drawSpecialRoom(Screen& s);

}  // namespace vorlane
