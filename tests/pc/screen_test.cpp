// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as play sees it: drawing commands and lines pixel by pixel, clipping at every edge, stamps and
// captures, the text grid with its number printing, wrapping and formats, and the 80-column text screen.
#include "pc/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {
namespace {

// A rectangle of the raster, one string of colour digits per row.
std::vector<std::string> rasterRows(const Screen& s, int x1, int y1, int x2, int y2) {
    // Both corners are included. A point off the screen reads -1 and so appears as '/', the
    // character before '0'.
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) {
        std::string row;
        for (int x = x1; x <= x2; ++x) row += static_cast<char>('0' + pixelColour(s, x, y));
        rows.push_back(row);
    }
    return rows;
}

int countColour(const Screen& s, int colour) {
    int n = 0;
    for (auto p : s.pixels) n += p == colour;
    return n;
}

// A screen with a pattern of every colour, so that a stray write anywhere shows.
Screen patterned() {
    // Neighbouring pixels differ in colour, so a write displaced by one pixel or one row is likely
    // to show in a comparison.
    Screen s;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            s.pixels[static_cast<std::size_t>(y * screenWidth + x)] = (x + y) % 4;
    return s;
}

// Rows and columns count from 1, and the length follows the mode: 40 characters in graphics, 80 on
// the text screen.
std::string gridRow(const Screen& s, int row) {
    std::string text;
    for (int c = 1; c <= s.columns(); ++c) text += s.cellAt(row, c);
    return text;
}

TEST(DrawCommands, EachMoveDrawsFromThePenAndLeavesItAtTheEnd) {
    struct Case {
        const char* text;
        int dx, dy;
    };
    // y grows downwards, so U lowers it. E, F, G and H are the diagonals, clockwise from up and
    // right.
    const Case cases[] = {{"U5", 0, -1}, {"D5", 0, 1}, {"L5", -1, 0}, {"R5", 1, 0},
                          {"E5", 1, -1}, {"F5", 1, 1}, {"G5", -1, 1}, {"H5", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Screen s;
        // Setting a pixel also places the pen there, which gives the commands their starting
        // point; colour 0 leaves the raster blank.
        setPixel(s, 100, 100, 0);
        ASSERT_TRUE(drawCommands(s, std::string("C2;") + c.text));
        EXPECT_EQ(s.penX, 100 + 5 * c.dx);
        EXPECT_EQ(s.penY, 100 + 5 * c.dy);
        for (int i = 0; i <= 5; ++i)
            EXPECT_EQ(pixelColour(s, 100 + i * c.dx, 100 + i * c.dy), 2) << "step " << i;
        EXPECT_EQ(pixelColour(s, 100 + 6 * c.dx, 100 + 6 * c.dy), 0) << "the line runs past its end";
        // A move of 5 colours 6 pixels, because the pixel under the pen at the start is drawn too.
        EXPECT_EQ(countColour(s, 2), 6);
    }
}

TEST(DrawCommands, CountDefaultsToOneAndColourStaysCurrent) {
    Screen s;
    setPixel(s, 10, 10, 0);
    ASSERT_TRUE(drawCommands(s, "C1;R;D;c3;l2"));  // lower case and a bare letter read as the PC reads them
    // R goes from 10,10 to 11,10 and D to 11,11, both in colour 1. Then l2 runs back to 9,11 in
    // colour 3 and overwrites the pixel at 11,11.
    EXPECT_EQ(rasterRows(s, 9, 10, 11, 11), (std::vector<std::string>{"011", "333"}));
    EXPECT_EQ(s.colour, 3);
    // setPixel and drawLine make their colour the current one for the next text.
    setPixel(s, 50, 50, 2);
    ASSERT_TRUE(drawCommands(s, "R2"));
    EXPECT_EQ(rasterRows(s, 50, 50, 52, 50), (std::vector<std::string>{"222"}));
    drawLine(s, 60, 60, 61, 60, 1);
    // The line left the pen at its second end, 61,60, and its colour 1 current, so D1 reaches
    // 61,61.
    ASSERT_TRUE(drawCommands(s, "D1"));
    EXPECT_EQ(pixelColour(s, 61, 61), 1);
}

TEST(DrawCommands, ManFigureDrawnFromItsTextMatchesItsRows) {
    // The man's text walks the pen down in colour 0 and draws him from his feet up: moves in all directions,
    // colour changes and counts together.
    Screen s;
    // The pen starts at 1,1 so that the figure fills columns 1 to 7 and rows 1 to 12, the
    // rectangle captured below.
    setPixel(s, 1, 1, 0);
    ASSERT_TRUE(drawCommands(
        s, "C0;D11;R1;C3;E2;F2;H2;L1;R2;U1;L2;U1;R2;U1;L2;H1;L1;R6;L3;U1;H1;R2;E1;L4;U1;R4;H1;L2"));
    const SpriteBlock man = captureBlock(s, 1, 1, 7, 12);
    ASSERT_EQ(man.width, 7);
    ASSERT_EQ(man.height, 12);
    const char* expected[] = {"..333..", ".33333.", ".33333.", "..333..", "...3...", "3333333",
                              "..333..", "..333..", "..333..", "..333..", "..3.3..", ".3...3."};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(man.at(x, y), expected[y][x] == '.' ? 0 : 3) << "at " << x << ", " << y;
    // The rows above hold 3, 5, 5, 3, 1, 7, 3, 3, 3, 3, 2 and 2 lit pixels, 40 together. Counting
    // the whole screen also catches pixels outside the captured rectangle.
    EXPECT_EQ(countColour(s, 3), 40) << "nothing drawn outside the figure";
}

TEST(DrawCommands, LadderCellsWithoutSeparatorsDrawRailsAndRungs) {
    Screen s;
    setPixel(s, 251, 91, 2);
    std::string text = "C1";
    // One cell draws a rung, the right rail, the lower rung and the left rail upwards; the last D3
    // retraces that rail and leaves the pen at the next cell's top left. Seven cells of 3 rows
    // lead from row 91 to row 112.
    for (int i = 0; i < 7; ++i) text += "R6D3L6U3D3";
    ASSERT_TRUE(drawCommands(s, text));
    for (int y = 91; y <= 112; ++y) {
        EXPECT_EQ(pixelColour(s, 251, y), 1) << "left rail, row " << y;
        EXPECT_EQ(pixelColour(s, 257, y), 1) << "right rail, row " << y;
        for (int x = 252; x <= 256; ++x) EXPECT_EQ(pixelColour(s, x, y), (y - 91) % 3 == 0 ? 1 : 0);
    }
    EXPECT_EQ(pixelColour(s, 251, 113), 0);
    EXPECT_EQ(s.penX, 251);
    EXPECT_EQ(s.penY, 112);
}

TEST(DrawCommands, MalformedTextStopsAtTheFault) {
    Screen s;
    setPixel(s, 10, 10, 0);
    // X is no command, so the text stops after R2 has moved the pen from 10 to 12.
    EXPECT_FALSE(drawCommands(s, "C3;R2;X4;R2"));
    EXPECT_EQ(s.penX, 12) << "the moves before the fault are drawn, none after";
    // A count with no letter before it is refused as well.
    EXPECT_FALSE(drawCommands(s, "5"));
}

TEST(DrawCommands, MovesFarOffTheScreenComeBackToTheRightPlace) {
    Screen s;
    setPixel(s, 300, 190, 0);
    // Off the right and bottom edges and back: only the on-screen parts are drawn.
    ASSERT_TRUE(drawCommands(s, "C3;R100;D100;L100;U100;L1"));
    // The four long moves close a square through 400,290 and return to 300,190; L1 then steps to
    // 299.
    EXPECT_EQ(s.penX, 299);
    EXPECT_EQ(s.penY, 190);
    for (int x = 300; x < screenWidth; ++x) EXPECT_EQ(pixelColour(s, x, 190), 3);
    // Row 190 shows 20 pixels from x 300 on, the way back up column 300 adds rows 191 to 199, and
    // L1 adds one more.
    EXPECT_EQ(countColour(s, 3), 20 + 9 + 1);
    // Huge counts, far beyond any screen, neither crash nor wrap round.
    ASSERT_TRUE(drawCommands(s, "C2;U999999;D999999;D999999;U999999;R999999;L999999;L999999;R999999"));
    EXPECT_EQ(s.penX, 299);
    EXPECT_EQ(s.penY, 190);
    for (int y = 0; y < screenHeight; ++y) EXPECT_EQ(pixelColour(s, 299, y), 2);
    for (int x = 0; x < screenWidth; ++x) EXPECT_EQ(pixelColour(s, x, 190), 2);
}

TEST(Lines, BothEndsDrawnAndTheSameFromEitherEnd) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // The room-5 ramp, steep and shallow slopes, a point, and lines reaching over every edge.
    const Case cases[] = {{157, 81, 203, 74}, {10, 10, 13, 40},     {30, 30, 30, 30},  {0, 5, 319, 6},
                          {-20, -3, 40, 9},   {300, 180, 340, 230}, {5, 250, 60, -40}, {319, 0, 0, 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        Screen forward, backward;
        drawLine(forward, c.x1, c.y1, c.x2, c.y2, 3);
        // Where a line passes midway between two pixels, the choice must not depend on the
        // direction, or a line erased from its other end would leave specks.
        drawLine(backward, c.x2, c.y2, c.x1, c.y1, 3);
        EXPECT_EQ(forward.pixels, backward.pixels);
        // A point off the screen reads -1, which also differs from 0, so one check serves ends on
        // and off the screen.
        EXPECT_NE(pixelColour(forward, c.x1, c.y1), 0) << "end 1 is drawn (or off the screen)";
        EXPECT_NE(pixelColour(forward, c.x2, c.y2), 0) << "end 2 is drawn (or off the screen)";
        EXPECT_EQ(forward.penX, c.x2);
        EXPECT_EQ(forward.penY, c.y2);
        // Drawn again in colour 0 it is gone.
        drawLine(forward, c.x2, c.y2, c.x1, c.y1, 0);
        // The erasing line runs the opposite way and still has to find each pixel of the first:
        // all 64000 are 0 again.
        EXPECT_EQ(countColour(forward, 0), screenWidth * screenHeight);
    }
}

TEST(Lines, OneStepAlongTheLongerAxisEachPixel) {
    Screen s;
    drawLine(s, 157, 81, 203, 74, 3);
    // The ramp spans 46 columns and only 7 rows, so x is the longer axis and 203 - 157 + 1 = 47
    // pixels are drawn.
    EXPECT_EQ(countColour(s, 3), 47) << "one pixel in each of the ramp's 47 columns";
    for (int x = 157; x <= 203; ++x) {
        int inColumn = 0;
        for (int y = 70; y <= 85; ++y) inColumn += pixelColour(s, x, y) == 3;
        EXPECT_EQ(inColumn, 1) << "column " << x;
    }
    // The last string is row 81. The line rises 7 rows in 46 columns: three columns on it has
    // risen 0.46, still row 81, and four columns on 0.61, which rounds to row 80.
    EXPECT_EQ(rasterRows(s, 157, 74, 163, 81).back(), "3333000") << "the ramp's foot: 3 or 4 pixels a row";
}

TEST(Lines, ClippedAtEveryEdgeWithoutWrappingIntoTheNextRow) {
    Screen s;
    drawLine(s, 0, 150, 320, 150, 3);  // the press floor: its end lies just off the screen
    EXPECT_EQ(countColour(s, 3), 320);
    // In the raster, x 320 of row 150 has the same index as x 0 of row 151, so an unclipped end
    // would show here.
    EXPECT_EQ(pixelColour(s, 0, 151), 0);
    // These four lines lie wholly beyond the left, right, top and bottom edges in turn.
    drawLine(s, -5, 20, -1, 20, 2);
    drawLine(s, 320, 30, 400, 30, 2);
    drawLine(s, 40, -9, 40, -1, 2);
    drawLine(s, 50, 200, 50, 250, 2);
    EXPECT_EQ(countColour(s, 2), 0);
    EXPECT_EQ(s.penX, 50) << "the pen moves even when nothing shows";
    EXPECT_EQ(s.penY, 250);
    // The distance between these ends does not fit in int, so clipping has to work in a wider type
    // and must not walk the line pixel by pixel from its end.
    drawLine(s, INT_MIN, 100, INT_MAX, 100, 1);
    drawLine(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
    drawLine(s, -10, -10, 10, 10, 2);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(pixelColour(s, i, i), 2);
    for (int x = 0; x < screenWidth; ++x) EXPECT_EQ(pixelColour(s, x, 100), 1);
}

TEST(Boxes, OutlineAndFillIncludeTheirCornersAndClip) {
    Screen s;
    drawBox(s, 10, 20, 14, 23, 2);
    EXPECT_EQ(rasterRows(s, 9, 19, 15, 24),
              (std::vector<std::string>{"0000000", "0222220", "0200020", "0200020", "0222220", "0000000"}));
    // Columns 40 to 44 and rows 20 to 23 make 5 * 4 = 20 pixels.
    fillBox(s, 44, 23, 40, 20, 1);  // corners in either order
    EXPECT_EQ(countColour(s, 1), 20);
    EXPECT_EQ(pixelColour(s, 40, 20), 1);
    EXPECT_EQ(pixelColour(s, 44, 23), 1);

    Screen edge;
    drawBox(edge, 310, 190, 330, 210, 3);
    EXPECT_EQ(countColour(edge, 3), 10 + 9) << "top edge 310..319 and left edge 191..199";
    // The box surrounds the screen, so its four sides are hidden and its inside must stay
    // unpainted, unlike a fill.
    drawBox(edge, -5, -5, 324, 204, 2);
    EXPECT_EQ(countColour(edge, 2), 0) << "every side off the screen";
    fillBox(edge, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
    EXPECT_EQ(countColour(edge, 1), screenWidth * screenHeight);
}

TEST(Pixels, OutsideTheScreenReadMinusOneAndAreNeverWritten) {
    // The pattern reveals a write that wraps: x 320 of row 0 would land on x 0 of row 1, which
    // holds 1 and not the 3 written below.
    Screen s = patterned();
    const Screen before = s;
    const std::pair<int, int> outside[] = {{-1, 0},  {320, 0},           {0, -1},
                                           {0, 200}, {INT_MIN, INT_MAX}, {319, 200}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(pixelColour(s, x, y), -1) << x << ", " << y;
        setPixel(s, x, y, 3);
    }
    EXPECT_EQ(s.pixels, before.pixels);
    EXPECT_EQ(pixelColour(s, 319, 199), (319 + 199) % 4);
    setPixel(s, 319, 199, 1);
    EXPECT_EQ(pixelColour(s, 319, 199), 1);
}

TEST(Stamps, ExclusiveOrTwiceRestoresWhateverLayUnder) {
    Screen s;
    setPixel(s, 1, 1, 0);
    // The first two moves, in colour 0, only carry the pen to 4,12; the key is then drawn upwards
    // from there.
    ASSERT_TRUE(drawCommands(s, "C0;D11;R3;C1;U1;R2;L2;U2;R2;L2;U2;H2;E2;F2;G2"));  // the key
    const SpriteBlock key = captureBlock(s, 1, 1, 7, 12);
    Screen t = patterned();
    const Screen before = t;
    stampBlock(t, 100, 50, key);
    // Without this check a stamp that did nothing would pass the restoring test below.
    EXPECT_NE(t.pixels, before.pixels);
    // Each pixel is the exclusive-or of the old colour and the block's.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(pixelColour(t, 100 + x, 50 + y), ((100 + x + 50 + y) % 4) ^ key.at(x, y));
    // The first stamp left the action out and this one names it, so the test also shows that
    // exclusive-or is the default. Colour 2 under a 3 becomes 1, and 1 under the same 3 becomes 2
    // again.
    stampBlock(t, 100, 50, key, StampAction::ExclusiveOr);
    EXPECT_EQ(t.pixels, before.pixels);
}

TEST(Stamps, InvertedCopyWritesEachColourAsThreeMinusIt) {
    const SpriteBlock block{4, 1, {0, 1, 2, 3}};
    Screen t = patterned();
    stampBlock(t, 10, 10, block, StampAction::InvertedCopy);
    EXPECT_EQ(rasterRows(t, 10, 10, 13, 10), (std::vector<std::string>{"3210"}))
        << "old colours are replaced";
    // An inverted copy depends on the block alone and not on what lies under it, so a second one
    // cannot take the first away as an exclusive-or does.
    stampBlock(t, 10, 10, block, StampAction::InvertedCopy);
    EXPECT_EQ(rasterRows(t, 10, 10, 13, 10), (std::vector<std::string>{"3210"}))
        << "repeating changes nothing";
}

TEST(Stamps, ClippedAtEveryEdgeAndRestoredByTheSecondStamp) {
    SpriteBlock block{7, 12, std::vector<std::uint8_t>(84, 3)};
    struct Place {
        int x, y;
        int visible;  // pixels of the block on the screen
    };
    // The visible count is the columns left times the rows left: at x -3, 4 of 7 columns remain
    // over 12 rows. Positions -7, 320, -12 and 200 are the first at which nothing shows.
    const Place places[] = {{-3, 50, 4 * 12},  {316, 50, 4 * 12},     {100, -5, 7 * 7},
                            {100, 195, 7 * 5}, {-6, -11, 1},          {319, 199, 1},
                            {-7, 50, 0},       {320, 50, 0},          {100, -12, 0},
                            {100, 200, 0},     {INT_MIN, INT_MIN, 0}, {INT_MAX, INT_MAX, 0}};
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
        Screen s;
        stampBlock(s, p.x, p.y, block);
        EXPECT_EQ(countColour(s, 3), p.visible) << "nothing wraps round to the other side";
        stampBlock(s, p.x, p.y, block);
        EXPECT_EQ(countColour(s, 0), screenWidth * screenHeight);
        // Colour 3 inverted is 0, so on this blank screen a correctly clipped inverted copy
        // changes nothing.
        stampBlock(s, p.x, p.y, block, StampAction::InvertedCopy);
        EXPECT_EQ(countColour(s, 0), screenWidth * screenHeight);
    }
    // A block whose pixels do not match its size is not stamped at all.
    Screen s;
    // A block of 7 by 12 needs 84 pixels and this one has 2; stamping it would read past the end
    // of its data.
    stampBlock(s, 0, 0, SpriteBlock{7, 12, {3, 3}});
    EXPECT_EQ(countColour(s, 0), screenWidth * screenHeight);
}

// An exclusive-or stamp worked out one pixel at a time, as the test's own account of what a stamp does.
void xorPixelByPixel(Screen& s, int x, int y, const SpriteBlock& b) {
    for (int by = 0; by < b.height; ++by)
        for (int bx = 0; bx < b.width; ++bx) {
            const long px = long{x} + bx, py = long{y} + by;
            if (px < 0 || px >= screenWidth || py < 0 || py >= screenHeight) continue;
            auto& pixel = s.pixels[static_cast<std::size_t>(py * screenWidth + px)];
            // Masking with 3 keeps the two colour bits, so a block pixel of 0xFE acts as colour 2.
            pixel = static_cast<std::uint8_t>(pixel ^ (b.at(bx, by) & 3));
        }
}

// A stamp, and a block moved in one sweep, leave exactly what stamping pixel by pixel leaves, wherever it
// goes: near and off every edge, up, down and sideways, narrow and wide, and a block too small for a word.
TEST(Stamps, AMoveIsTheSameAsAnEraseAndAStamp) {
    SpriteBlock man{7, 12, {}};
    // The uneven pattern makes rows and columns differ, so a block shifted or read with the wrong
    // width would not match.
    for (int i = 0; i < 84; ++i) man.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / 5) % 4));
    man.pixels[5] = 0xFE;  // only the colour bits of a pixel count
    SpriteBlock wide{15, 2, std::vector<std::uint8_t>(30, 2)};
    SpriteBlock eight{8, 3, std::vector<std::uint8_t>(24, 1)};
    const SpriteBlock tiny{2, 2, {1, 2, 3, 1}};
    const SpriteBlock* blocks[] = {&man, &wide, &eight, &tiny};
    // At 312, 188 a block of 8 by 12 would just touch both far edges, and x 313 does the same for
    // the 7-wide man. The remaining places, apart from the first two, are clipped or wholly off
    // the screen.
    const int places[][2] = {{100, 50}, {0, 0},     {312, 188}, {313, 100}, {-3, 50},
                             {100, -5}, {100, 195}, {-20, -20}, {400, 100}};
    for (const SpriteBlock* b : blocks)
        for (const auto& p : places)
            for (const int dx : {-9, -8, -2, -1, 0, 1, 2, 8, 9})
                for (int dy = -1; dy <= 1; ++dy) {
                    SCOPED_TRACE(testing::Message() << b->width << " wide from " << p[0] << ", " << p[1]
                                                    << " by " << dx << ", " << dy);
                    Screen stamped = patterned();
                    Screen reference = stamped;
                    stampBlock(stamped, p[0], p[1], *b);
                    xorPixelByPixel(reference, p[0], p[1], *b);
                    ASSERT_EQ(stamped.pixels, reference.pixels) << "a stamp";
                    // The block already stands on this screen, as moveBlock requires: it takes the
                    // old stamp off and puts the new one on. With a shift of 0, 0 the two cancel
                    // and the screen must stay as it was.
                    Screen moved = stamped;
                    moveBlock(moved, p[0], p[1], p[0] + dx, p[1] + dy, *b);
                    // The reference erases and stamps in two passes. Exclusive-or gives the same
                    // result in either order, so overlapping places need no special care.
                    xorPixelByPixel(reference, p[0], p[1], *b);
                    xorPixelByPixel(reference, p[0] + dx, p[1] + dy, *b);
                    ASSERT_EQ(moved.pixels, reference.pixels) << "a move";
                    // What the man's step reads while he is lifted off is the screen without his stamp.
                    Screen lifted = moved;
                    stampBlock(lifted, p[0] + dx, p[1] + dy, *b);
                    // The scan goes one pixel beyond the block on each side, so it also covers
                    // points where the block has no say and, near the edges, points off the screen
                    // that read -1.
                    for (int y = p[1] + dy - 1; y <= p[1] + dy + b->height; ++y)
                        for (int x = p[0] + dx - 1; x <= p[0] + dx + b->width; ++x)
                            ASSERT_EQ(pixelColourWithout(moved, x, y, *b, p[0] + dx, p[1] + dy),
                                      pixelColour(lifted, x, y))
                                << x << ", " << y;
                }
}

// Positions round halves away from zero, as the library's rounding does, for every kind of number.
TEST(Stamps, PositionsRoundLikeTheLibrary) {
    // 0.49999997 is the float just below a half: adding 0.5 in float arithmetic gives 1, so a
    // shortcut that adds and truncates fails here.
    const float values[] = {0.0f,        -0.0f,       0.49999997f,  0.5f,          -0.5f,
                            1.5f,        -1.5f,       2.5f,         -2.4999998f,   8388607.5f,
                            -8388607.5f, 16777216.0f, 2147483520.f, -2147483648.f, 2147483648.f,
                            1e12f,       -1e12f,      0.5000001f,   199.5f,        -7.5f};
    // The library's result is cut down to int, so toPixel must also agree beyond that range:
    // 2147483648 comes out as INT_MIN.
    for (const float v : values) EXPECT_EQ(toPixel(v), static_cast<int>(std::llround(v))) << v;
    for (int i = -2000; i <= 2000; ++i) {
        // Quarters are exact in a float, so the halves among them are true ties: -7.5 must give
        // -8.
        const float v = static_cast<float>(i) / 4.0f;
        ASSERT_EQ(toPixel(v), static_cast<int>(std::llround(v))) << v;
    }
}

TEST(Capture, TakesTheRectangleAndZeroBeyondTheScreen) {
    Screen s;
    setPixel(s, 0, 0, 2);
    setPixel(s, 319, 199, 1);
    const SpriteBlock corner = captureBlock(s, -1, -1, 1, 0);
    EXPECT_EQ(corner.width, 3);
    EXPECT_EQ(corner.height, 2);
    // The first three values are row -1, off the screen. In row 0, x -1 gives 0, x 0 the colour 2
    // set above, and x 1 is blank.
    EXPECT_EQ(corner.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 2, 0}));
    const SpriteBlock far = captureBlock(s, 318, 198, 321, 201);
    // Offset 1, 1 in the block is 319,199, the last pixel of the screen; offset 2, 2 is already
    // outside.
    EXPECT_EQ(far.at(1, 1), 1);
    EXPECT_EQ(far.at(2, 2), 0);
    EXPECT_EQ(captureBlock(s, 10, 10, 9, 9).pixels.size(), 0u) << "a reversed rectangle is empty";
    const SpriteBlock huge = captureBlock(s, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // No particular size is demanded for so large a request, only that the pixels held agree with
    // the width and height reported.
    EXPECT_EQ(huge.pixels.size(), static_cast<std::size_t>(huge.width) * huge.height);
}

TEST(Background, ChangesNoPixel) {
    Screen s = patterned();
    const Screen before = s;
    setBackgroundColour(s, 14);
    EXPECT_EQ(s.backgroundColour, 14);
    EXPECT_EQ(s.pixels, before.pixels);
    setGraphicsMode(s);
    EXPECT_EQ(s.backgroundColour, 0) << "the play screen starts black";
}

TEST(TextGrid, CharacterRepaintsItsWholeCellAndIsKept) {
    Screen s;
    // Text writes only 3 and 0 into the raster, so a background of 2 shows exactly which pixels a
    // character has repainted.
    fillBox(s, 0, 0, 319, 199, 2);
    moveCursor(s, 25, 40);
    printText(s, "A");
    EXPECT_EQ(s.cellAt(25, 40), 'A');
    for (int y = 192; y < 200; ++y)
        for (int x = 312; x < 320; ++x) EXPECT_NE(pixelColour(s, x, y), 2) << "cell pixels are 3 or 0";
    EXPECT_EQ(pixelColour(s, 311, 195), 2) << "the cell to the left is untouched";
    EXPECT_EQ(pixelColour(s, 315, 191), 2) << "the cell above is untouched";
    moveCursor(s, 25, 40);
    // A blank is printed like any other character, its cell filled with 0. Text relies on this to
    // erase what stood there.
    printText(s, " ");
    for (int y = 192; y < 200; ++y)
        for (int x = 312; x < 320; ++x) EXPECT_EQ(pixelColour(s, x, y), 0) << "a blank erases";
    EXPECT_EQ(s.cellAt(25, 40), ' ');
    clearScreen(s);
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorColumn, 1);
    EXPECT_EQ(countColour(s, 0), screenWidth * screenHeight);
}

TEST(TextGrid, MoveCursorKeepsWhatIsOmittedAndStaysOnTheGrid) {
    Screen s;
    moveCursor(s, 12, 14, Cursor::Shown);
    // With keep the row stays 12, and leaving out the last argument leaves the cursor shown.
    moveCursor(s, keep, 20);
    EXPECT_EQ(s.cursorRow, 12);
    EXPECT_EQ(s.cursorColumn, 20);
    EXPECT_TRUE(s.cursorVisible);
    moveCursor(s, keep, keep, Cursor::Hidden);
    EXPECT_EQ(s.cursorColumn, 20);
    EXPECT_FALSE(s.cursorVisible);
    // Positions beyond the grid are held at its last row and column, 25 and 40 in graphics mode.
    moveCursor(s, 99, 99);
    EXPECT_EQ(s.cursorRow, 25);
    EXPECT_EQ(s.cursorColumn, 40);
    printText(s, "!", true);  // ending the last row's line does not scroll
    EXPECT_EQ(s.cursorRow, 25);
    // A scroll would have carried the mark up to row 24.
    EXPECT_EQ(gridRow(s, 25).back(), '!');
}

TEST(Numbers, PrintWithABlankOrMinusBeforeAndABlankAfter) {
    struct Case {
        float value;
        const char* text;
    };
    // Values print with at most seven significant digits and no zero before the point. So
    // 1234567.5 rounds to 1234568, while 12345678 has eight digits before the point and takes the
    // exponent form.
    const Case cases[] = {{250, " 250 "},
                          {-5, "-5 "},
                          {0, " 0 "},
                          {10000, " 10000 "},
                          {0.5f, " .5 "},
                          {-1.5f, "-1.5 "},
                          {3.25f, " 3.25 "},
                          {1.0f / 3, " .3333333 "},
                          {1234567, " 1234567 "},
                          {1234567.5f, " 1234568 "},
                          {12345678, " 1.234568E+07 "},
                          {-0.0f, " 0 "}};
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    Screen s;
    moveCursor(s, 25, 26);
    printText(s, "Score-");
    printNumber(s, 1250);
    // The number brings its own leading blank, so "Score-" needs none after it. The label starts
    // in column 26, which is index 25 of the row.
    EXPECT_EQ(gridRow(s, 25).substr(25), "Score- 1250    ");
}

TEST(Printing, ItemThatDoesNotFitStartsTheNextRow) {
    Screen s;
    moveCursor(s, 3, 35);
    printText(s, "abcdef");  // exactly the six columns left
    EXPECT_EQ(gridRow(s, 3).substr(34), "abcdef");
    // The cursor now rests just past column 40; the move to row 4 waits for the next item, so a
    // row filled exactly leaves no empty line behind.
    EXPECT_EQ(s.cursorRow, 3);
    printText(s, "g");  // none left
    EXPECT_EQ(s.cellAt(4, 1), 'g');

    moveCursor(s, 6, 37);
    printNumber(s, 250);  // " 250 " needs five columns, four are left
    // The number is moved down whole: not even its leading blank or first digits stay on row 6.
    EXPECT_EQ(gridRow(s, 6), std::string(40, ' '));
    EXPECT_EQ(gridRow(s, 7).substr(0, 6), " 250  ");

    // At column 1 nothing moves down; a row's worth and more runs on character by character.
    moveCursor(s, 10, 1);
    // An item of 42 characters fits on no row, so moving it down would not help: 40 go on row 10
    // and 2 on row 11. The line end then leads to row 12.
    printText(s, std::string(40, 'x') + "yz", true);
    EXPECT_EQ(gridRow(s, 10), std::string(40, 'x'));
    EXPECT_EQ(gridRow(s, 11).substr(0, 3), "yz ");
    EXPECT_EQ(s.cursorRow, 12);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(Formats, TextAndNumberFieldsWithOverflow) {
    struct Case {
        const char* format;
        // The flag tells which of the other two members counts: true takes the number, false the
        // text.
        FormatItem first, second;
        const char* text;
    };
    // The backslashes and the 8 blanks between them make a field of 10, filled from the left and
    // cut at 10 characters. Hash signs are filled from the right; a number too long for them is
    // printed in full after a percent sign, pushing the rest along.
    const Case cases[] = {
        {"\\        \\ - #######", {false, 0, "tev"}, {true, 10000, ""}, "tev        -   10000"},
        {"\\        \\ - #######",
         {false, 0, "ABCDEFGHIJKL"},
         {true, 12345678, ""},
         "ABCDEFGHIJ - %12345678"},
        {"\\        \\ - #######", {false, 0, ""}, {true, -250, ""}, "           -    -250"},
        {"    ####    ", {true, 300, ""}, {}, "     300    "},
        {"    ####    ", {true, 12345, ""}, {}, "    %12345    "},
        {"    ####    ", {true, 2.5f, ""}, {}, "       3    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both items are handed over even when the format has one field; the second then leaves no
        // trace in the text.
        EXPECT_EQ(formatUsing(c.format, {c.first, c.second}), c.text);
    }
    Screen s;
    moveCursor(s, 12, 14);
    printFormatted(s, "    ####    ", {FormatItem{true, 700, ""}});
    EXPECT_EQ(gridRow(s, 12).substr(13, 12), "     700    ");
    EXPECT_EQ(s.cursorRow, 13);
    EXPECT_EQ(s.cursorColumn, 1);
}

TEST(TextScreen, WrittenHiddenOnEightyColumnsThenShown) {
    Screen s;
    fillBox(s, 0, 0, 319, 199, 3);
    beginTextScreen(s);
    EXPECT_EQ(s.mode, ScreenMode::Text);
    EXPECT_FALSE(s.textScreenVisible);
    // The limit follows the mode: 99 is now held at 80, not at 40.
    moveCursor(s, 15, 99);
    EXPECT_EQ(s.cursorColumn, 80);
    moveCursor(s, 1, 1);
    printText(s, " " + std::string(78, '\xC4'));
    EXPECT_EQ(s.cursorColumn, 80) << "79 characters fit on one row";
    // One column is left in row 1 and this item needs two, so it goes down whole to row 2.
    printText(s, "ab");
    EXPECT_EQ(s.cellAt(2, 1), 'a');
    // char may be signed, in which case 0xC4 would read as a negative number; the cast makes the
    // comparison hold either way.
    EXPECT_EQ(static_cast<unsigned char>(s.cellAt(1, 79)), 0xC4);
    EXPECT_EQ(countColour(s, 3), screenWidth * screenHeight) << "the raster is not written";
    showTextScreen(s);
    EXPECT_TRUE(s.textScreenVisible);
    setGraphicsMode(s);
    EXPECT_EQ(s.columns(), 40);
    EXPECT_EQ(countColour(s, 0), screenWidth * screenHeight);
}

// Every pixel of the raster that an operation changed lies in a rectangle the screen recorded, and the
// rectangles stay close to what changed: a host redrawing only them shows the same picture.
TEST(DirtyRects, EveryDrawingOperationRecordsWhatItChanged) {
    // Colour 2 changes whatever it is stamped over, so all 84 pixels count as changed.
    SpriteBlock man{7, 12, std::vector<std::uint8_t>(84, 2)};
    struct Case {
        const char* what;
        bool textMode;
        // The lambdas capture nothing and so convert to plain function pointers; the block they
        // stamp comes in as an argument.
        void (*draw)(Screen&, const SpriteBlock&);
        int maxArea;  // the recorded rectangles cover at most this many pixels
        bool whole;   // the whole raster is marked
    };
    const Case cases[] = {
        {"a pixel", false, [](Screen& s, const SpriteBlock&) { setPixel(s, 5, 7, 1); }, 1, false},
        {"a pixel off the screen", false, [](Screen& s, const SpriteBlock&) { setPixel(s, -1, 7, 1); }, 0,
         false},
        {"a slanted line", false, [](Screen& s, const SpriteBlock&) { drawLine(s, 300, 10, 250, 30, 1); },
         51 * 21, false},
        {"a line far off the edges", false,
         [](Screen& s, const SpriteBlock&) { drawLine(s, INT_MIN, 100, INT_MAX, 100, 0); }, 320, false},
        {"a box outline", false, [](Screen& s, const SpriteBlock&) { drawBox(s, 10, 10, 109, 59, 0); },
         2 * 100 + 2 * 50, false},
        {"a filled box clipped", false, [](Screen& s, const SpriteBlock&) { fillBox(s, -5, 190, 9, 250, 1); },
         10 * 10, false},
        {"drawing commands", false,
         [](Screen& s, const SpriteBlock&) {
             // The figure runs from x 200 to 210 and from y 90 to 110, so one rectangle round it
             // covers 11 * 21 = 231 pixels, within the 256 allowed.
             setPixel(s, 200, 100, 3);
             drawCommands(s, "C1;U10;R10;D10;L10;C2;F5;G5");
         },
         16 * 16, false},
        {"a stamp", false, [](Screen& s, const SpriteBlock& b) { stampBlock(s, 100, 50, b); }, 84, false},
        {"a stamp over the corner", false,
         [](Screen& s, const SpriteBlock& b) { stampBlock(s, 316, 195, b); }, 4 * 5, false},
        {"an inverted copy", false,
         [](Screen& s, const SpriteBlock& b) { stampBlock(s, 0, 0, b, StampAction::InvertedCopy); }, 84,
         false},
        {"a man moved a step", false,
         [](Screen& s, const SpriteBlock& b) {
             // The two stamps share a rectangle of 8 by 13, which is 104 pixels, while two
             // separate records would add up to 168. The limit thus holds only if overlapping
             // records are joined.
             stampBlock(s, 100, 50, b);
             stampBlock(s, 101, 49, b);
         },
         8 * 13, false},
        {"a robot's step in one sweep", false,
         [](Screen& s, const SpriteBlock& b) {
             stampBlock(s, 200, 80, b);
             // Forgetting the first stamp leaves just the sweep on record: columns 200 to 208 over
             // 12 rows.
             clearDirtyRects(s);
             moveBlock(s, 200, 80, 202, 80, b);
         },
         9 * 12, false},
        {"printed text", false,
         [](Screen& s, const SpriteBlock&) {
             // Three columns are left and the item needs five, so it is not split. The limit of
             // five cells also rules out a scroll, which would change far more.
             moveCursor(s, 25, 38);
             printText(s, "ABCDE");
         },
         5 * 64, false},
        {"scattered pixels beyond the record's room", false,
         [](Screen& s, const SpriteBlock&) {
             for (int i = 0; i < 40; ++i) setPixel(s, (i * 37) % 320, (i * 53) % 200, (i + 1) % 4);
         },
         320 * 200, false},
        {"a clear", false, [](Screen& s, const SpriteBlock&) { clearScreen(s); }, 320 * 200, true},
        {"graphics mode", true, [](Screen& s, const SpriteBlock&) { setGraphicsMode(s); }, 320 * 200, true},
        {"the background colour", false, [](Screen& s, const SpriteBlock&) { setBackgroundColour(s, 1); },
         320 * 200, true},
        {"the cursor alone", false, [](Screen& s, const SpriteBlock&) { moveCursor(s, 3, 3, Cursor::Shown); },
         0, false},
        {"text on the text screen", true,
         [](Screen& s, const SpriteBlock&) {
             // Two columns are left for three characters, so the item lands on the next row and
             // three cells change.
             moveCursor(s, 2, 79);
             printText(s, "xyz");
         },
         3 * 64, false},
        {"the text screen shown", true, [](Screen& s, const SpriteBlock&) { showTextScreen(s); }, 640 * 200,
         true},
        {"the text screen begun", false, [](Screen& s, const SpriteBlock&) { beginTextScreen(s); }, 640 * 200,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s = patterned();
        if (c.textMode) {
            beginTextScreen(s);
            printText(s, std::string(200, 'q'));
        }
        // Setting up the screen was recorded too; clearing here leaves only what the case itself
        // draws.
        clearDirtyRects(s);
        EXPECT_TRUE(dirtyRects(s).empty());
        const Screen before = s;
        c.draw(s, man);
        const auto rects = dirtyRects(s);
        EXPECT_EQ(wholeRasterDirty(s), c.whole);
        const int width = rasterWidth(s);
        int area = 0;
        for (const DirtyRect& r : rects) {
            // Rectangles are half open, with x1 and y1 one past the last pixel, so the full
            // graphics raster runs from 0, 0 to 320, 200. An empty one is not allowed.
            EXPECT_TRUE(0 <= r.x0 && r.x0 < r.x1 && r.x1 <= width && 0 <= r.y0 && r.y0 < r.y1 &&
                        r.y1 <= rasterHeight);
            // Overlapping rectangles are counted twice, so the limit also bounds the work a host
            // repeats.
            area += (r.x1 - r.x0) * (r.y1 - r.y0);
        }
        EXPECT_LE(area, c.maxArea);
        const auto recorded = [&](int x, int y) {
            return std::any_of(rects.begin(), rects.end(), [&](const DirtyRect& r) {
                return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
            });
        };
        // Mode, visibility and background change the picture without a matching change in the
        // stored pixels or cells. Comparing those would prove nothing, so the whole-raster mark is
        // required instead.
        if (s.mode != before.mode || s.textScreenVisible != before.textScreenVisible ||
            s.backgroundColour != before.backgroundColour) {
            EXPECT_TRUE(c.whole) << "the whole raster changes";
            continue;
        }
        int changed = 0;
        if (s.mode == ScreenMode::Graphics) {
            for (int y = 0; y < screenHeight; ++y)
                for (int x = 0; x < screenWidth; ++x)
                    if (s.pixel(x, y) != before.pixel(x, y)) {
                        ++changed;
                        ASSERT_TRUE(recorded(x, y)) << "pixel " << x << ", " << y << " changed unrecorded";
                    }
        } else {
            for (int row = 0; row < textRows; ++row)
                for (int col = 0; col < textScreenColumns; ++col) {
                    const auto i = static_cast<std::size_t>(row * textScreenColumns + col);
                    if (s.textCells[i] == before.textCells[i]) continue;
                    ++changed;
                    // A changed character stands for its full 8 by 8 cell: row 2, column 79 of the
                    // text screen is x 624 to 631 and y 8 to 15.
                    for (int y = 8 * row; y < 8 * row + 8; ++y)
                        for (int x = 8 * col; x < 8 * col + 8; ++x)
                            ASSERT_TRUE(recorded(x, y))
                                << "cell " << row + 1 << ", " << col + 1 << " unrecorded";
                }
        }
        // A case that drew nothing would pass the checks above without testing them, while one
        // with a limit of 0 has to leave the screen's contents alone.
        EXPECT_EQ(changed > 0, c.maxArea > 0) << "the case draws what it says";
    }
}

}  // namespace
}  // namespace vorlane
