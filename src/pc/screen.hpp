// SPDX-License-Identifier: GPL-3.0-or-later
// The screen: the 320 x 200 four-colour raster that play reads as its collision map, the 40 x 25 text grid
// over it, the hidden-then-shown 80 x 25 text screen, and the drawing, stamping and printing operations on
// them. Every operation clips: nothing is ever written outside the raster or the grids, whatever the
// coordinates.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int textRows = 25;
constexpr int graphicsColumns = 40;
constexpr int textScreenColumns = 80;

// Numbers beyond the range of int (and NaN) as std::llround gives them. Out of line on purpose: a compiler
// that sees the library's rounding as free of side effects would otherwise work it out on every call and only
// then choose between the two answers.
[[gnu::noinline]] int toPixelFar(float v);

// Game numbers are single-precision; they become pixel positions only through this, halves away from zero.
// Worked out inline, as std::llround gives it: v plus just under a half with v's sign, cut towards zero. For
// every float in the range of int that float sum lands on llround's whole number (tried on all of them); only
// numbers beyond that range (and NaN) go to the library.
inline int toPixel(float v) {
    if (!(std::fabs(v) < 2147483648.0f)) [[unlikely]]
        return toPixelFar(v);
    constexpr float justUnderHalf = 0.49999997f;  // the float next below 0.5
    return static_cast<int>(v + std::copysign(justUnderHalf, v));
}

enum class ScreenMode { Graphics, Text };
enum class StampAction { ExclusiveOr, InvertedCopy };

struct SpriteBlock {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, colours 0..3
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A rectangle of the raster that drawing changed, half-open: x0 <= x < x1 and y0 <= y < y1. It is counted in
// the pixels of the raster now showing: 320 x 200 in graphics mode, and in text mode the 640 x 200 raster of
// the 80-column text screen, where each cell is 8 x 8 pixels.
struct DirtyRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const DirtyRect&, const DirtyRect&) = default;
};

// What changed since the host last took it. A few rectangles without allocation: a change that meets one
// already recorded widens it, and when all are taken they merge into their bounding box. A clear, a change of
// mode or of background colour, and showing the text screen mark the whole raster.
struct DirtyRegion {
    static constexpr int capacity = 16;
    std::array<DirtyRect, capacity> rects{};
    int count = 0;
    bool whole = false;
};

struct Screen {
    ScreenMode mode = ScreenMode::Graphics;

    // The graphics raster and the characters of its 40 x 25 text cells (blank where nothing was printed).
    std::array<std::uint8_t, screenWidth * screenHeight> pixels{};
    std::array<char, textRows * graphicsColumns> cells{};

    // The 80 x 25 text screen: characters only, code page 437 bytes. While hidden it is being written.
    std::array<char, textRows * textScreenColumns> textCells{};
    bool textScreenVisible = false;

    int backgroundColour = 0;  // colour 0 of the raster is shown in this one of the 16 PC colours

    // Text cursor, counted from 1.
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;

    // Drawing-command pen and the current colour shared by setPixel, drawLine and drawCommands.
    int penX = 0;
    int penY = 0;
    int colour = 3;

    // Bumped on every change of what a host would present; a host presents only when it moved.
    std::uint64_t version = 0;

    // The parts of the raster changed since clearDirtyRects. The text cursor is not recorded: it is drawn
    // by the host over the frame, and the host redraws the cells it left and reached.
    DirtyRegion dirty;

    Screen();
    int columns() const { return mode == ScreenMode::Text ? textScreenColumns : graphicsColumns; }
    int pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * screenWidth + x)]; }
    // The character in a cell of the grid now showing (rows and columns from 1).
    char cellAt(int row, int column) const;
};

// The raster now showing: 320 x 200 in graphics mode, 640 x 200 in text mode.
int rasterWidth(const Screen& s);
constexpr int rasterHeight = screenHeight;

// The rectangles changed since the last clearDirtyRects, each inside the raster now showing; they may
// overlap. Empty when nothing changed. When the whole raster changed (see wholeRasterDirty) it is one
// rectangle covering it.
std::span<const DirtyRect> dirtyRects(const Screen& s);
// True after a clear, a change of mode or background colour, or the text screen shown: a host redraws
// everything, and resizes if the raster's size changed.
inline bool wholeRasterDirty(const Screen& s) {
    return s.dirty.whole;
}
// The host has taken the changes; recording starts afresh.
void clearDirtyRects(Screen& s);

void setGraphicsMode(Screen& s);
void clearScreen(Screen& s);
void setBackgroundColour(Screen& s, int colour16);
void setPixel(Screen& s, int x, int y, int colour);
// The colour at (x, y); -1 outside the screen. Play reads the screen through this many times a pass.
inline int pixelColour(const Screen& s, int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(screenWidth) &&
                   static_cast<unsigned>(y) < static_cast<unsigned>(screenHeight)
               ? s.pixel(x, y)
               : -1;
}
void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour = 3);
void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour);
void fillBox(Screen& s, int x1, int y1, int x2, int y2, int colour);
// Runs a drawing-command text ("C3;D11;R1;..."). Returns false (drawing nothing more) on a malformed text.
bool drawCommands(Screen& s, std::string_view text);
SpriteBlock captureBlock(const Screen& s, int x1, int y1, int x2, int y2);
void stampBlock(Screen& s, int x, int y, const SpriteBlock& block,
                StampAction action = StampAction::ExclusiveOr);
inline void stampBlock(Screen& s, float x, float y, const SpriteBlock& block,
                       StampAction action = StampAction::ExclusiveOr) {
    stampBlock(s, toPixel(x), toPixel(y), block, action);
}

// Erases an exclusive-or stamp of the block at (oldX, oldY) and stamps it at (newX, newY): the same pixels as
// the two stamps, in one sweep over the rows they share.
void moveBlock(Screen& s, int oldX, int oldY, int newX, int newY, const SpriteBlock& block);
inline void moveBlock(Screen& s, float oldX, float oldY, float newX, float newY, const SpriteBlock& block) {
    moveBlock(s, toPixel(oldX), toPixel(oldY), toPixel(newX), toPixel(newY), block);
}
// The colour at (x, y) as it would be with the block's exclusive-or stamp at (blockX, blockY) taken off; -1
// outside the screen.
inline int pixelColourWithout(const Screen& s, int x, int y, const SpriteBlock& block, int blockX,
                              int blockY) {
    const int c = pixelColour(s, x, y);
    const std::int64_t bx = std::int64_t{x} - blockX, by = std::int64_t{y} - blockY;
    if (c < 0 || bx < 0 || bx >= block.width || by < 0 || by >= block.height ||
        block.pixels.size() < static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height))
        return c;
    return c ^ (block.at(static_cast<int>(bx), static_cast<int>(by)) & 3);
}

// moveCursor with an omitted argument keeping its value: pass keep for row or column.
constexpr int keep = -1000;
enum class Cursor { Keep, Hidden, Shown };
void moveCursor(Screen& s, int row, int column, Cursor visible = Cursor::Keep);

// printText of a text or a number; endLine moves to column 1 of the next row afterwards.
void printText(Screen& s, std::string_view text, bool endLine = false);
void printNumber(Screen& s, float value, bool endLine = false);
// The text a number prints as: " 250 ", "-5 ".
std::string formatNumber(float value);

// printFormatted: "\   \" text fields, "###" number fields, everything else literal. Items fill the fields in
// order.
struct FormatItem {
    bool isNumber = false;
    float number = 0;
    std::string_view text;
};
std::string formatUsing(std::string_view format, std::initializer_list<FormatItem> items);
void printFormatted(Screen& s, std::string_view format, std::initializer_list<FormatItem> items,
                    bool endLine = true);

void beginTextScreen(Screen& s);
void showTextScreen(Screen& s);

}  // namespace vorlane
