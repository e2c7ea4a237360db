// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing, stamping and printing on the in-memory screen. Everything clips to the raster and the grids.
#include "pc/screen.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "pc/font.hpp"

namespace vorlane {

int toPixelFar(float v) {
    return static_cast<int>(std::llround(v));
}

namespace {

bool inside(int x, int y) {
    return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
}

// Records that the raster changed in [x0, x1) x [y0, y1), already clipped to it and not empty. A rectangle
// recorded before is widened to take it in when the two together cover no more than their two areas (a
// sprite erased and drawn a step on, letters printed side by side); the sides of a box stay apart.
void markDirty(Screen& s, int x0, int y0, int x1, int y1) {
    DirtyRegion& d = s.dirty;
    if (d.whole) return;
    const int area = (x1 - x0) * (y1 - y0);
    for (int i = 0; i < d.count; ++i) {
        DirtyRect& r = d.rects[static_cast<std::size_t>(i)];
        const DirtyRect u{std::min(r.x0, x0), std::min(r.y0, y0), std::max(r.x1, x1), std::max(r.y1, y1)};
        if ((u.x1 - u.x0) * (u.y1 - u.y0) <= (r.x1 - r.x0) * (r.y1 - r.y0) + area) {
            r = u;
            return;
        }
    }
    if (d.count < DirtyRegion::capacity) {
        d.rects[static_cast<std::size_t>(d.count++)] = {x0, y0, x1, y1};
        return;
    }
    DirtyRect box{x0, y0, x1, y1};
    for (const DirtyRect& r : d.rects)
        box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1),
               std::max(box.y1, r.y1)};
    d.rects[0] = box;
    d.count = 1;
}

// A change of the raster, clipped to it; in text mode the raster is not showing and nothing is recorded.
void markRaster(Screen& s, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (s.mode != ScreenMode::Graphics) return;
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, screenWidth);
    y1 = std::min<std::int64_t>(y1, screenHeight);
    if (x0 < x1 && y0 < y1)
        markDirty(s, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

void markWhole(Screen& s) {
    s.dirty.rects[0] = {0, 0, rasterWidth(s), rasterHeight};
    s.dirty.count = 1;
    s.dirty.whole = true;
}

void plot(Screen& s, int x, int y, int colour) {
    if (inside(x, y))
        s.pixels[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<std::uint8_t>(colour & 3);
}

// Rounds a / b to the nearest whole number, halves upwards; b > 0.
std::int64_t roundedQuotient(std::int64_t a, std::int64_t b) {
    const std::int64_t n = 2 * a + b, d = 2 * b;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// A straight line from (x1, y1) to (x2, y2), both ends drawn. It steps one pixel at a time along its longer
// axis and puts each point on the nearest pixel of the other axis (halves towards the larger coordinate), so
// a line drawn from either end covers the same pixels: drawing it again in colour 0 erases it exactly. Only
// the steps that fall on the screen are visited, so a line however long costs at most a screen's width.
void lineRaw(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const std::int64_t n = alongX ? std::abs(dx) : std::abs(dy);
    if (n == 0) {
        plot(s, x1, y1, colour);
        return;
    }
    if (dy == 0) {
        // Along a row (platforms, beams): every step lands on the row itself.
        if (y1 < 0 || y1 >= screenHeight) return;
        const int from = std::max(0, std::min(x1, x2)), to = std::min(screenWidth - 1, std::max(x1, x2));
        if (from <= to)
            std::memset(s.pixels.data() + static_cast<std::size_t>(y1 * screenWidth + from), colour & 3,
                        static_cast<std::size_t>(to - from + 1));
        return;
    }
    const std::int64_t majorStart = alongX ? x1 : y1, minorStart = alongX ? y1 : x1;
    const std::int64_t majorSign = (alongX ? dx : dy) > 0 ? 1 : -1, minorDelta = alongX ? dy : dx;
    const std::int64_t majorLimit = alongX ? screenWidth : screenHeight;
    // Steps i whose major coordinate majorStart + majorSign * i lies on the screen.
    const std::int64_t first =
        std::max<std::int64_t>(0, majorSign > 0 ? -majorStart : majorStart - (majorLimit - 1));
    const std::int64_t last =
        std::min<std::int64_t>(n, majorSign > 0 ? majorLimit - 1 - majorStart : majorStart);
    for (std::int64_t i = first; i <= last; ++i) {
        // Exact in whole numbers while 2 * i * minorDelta cannot overflow; beyond that only absurd
        // coordinates.
        const std::int64_t offset =
            n <= (std::int64_t{1} << 30)
                ? roundedQuotient(i * minorDelta, n)
                : static_cast<std::int64_t>(std::floor(static_cast<long double>(i) * minorDelta / n + 0.5L));
        const std::int64_t major = majorStart + majorSign * i, minor = minorStart + offset;
        if (minor < 0 || minor >= (alongX ? screenHeight : screenWidth)) continue;
        if (alongX)
            plot(s, static_cast<int>(major), static_cast<int>(minor), colour);
        else
            plot(s, static_cast<int>(minor), static_cast<int>(major), colour);
    }
}

// Paints one character into its cell of the grid now showing; the cursor is not moved here.
void putCharacter(Screen& s, int row, int column, char c) {
    if (row < 1 || row > textRows || column < 1 || column > s.columns()) return;
    if (s.mode == ScreenMode::Text) {
        s.textCells[static_cast<std::size_t>((row - 1) * textScreenColumns + column - 1)] = c;
        markDirty(s, 8 * (column - 1), 8 * (row - 1), 8 * column, 8 * row);
    } else {
        s.cells[static_cast<std::size_t>((row - 1) * graphicsColumns + column - 1)] = c;
        const auto& g = glyph(static_cast<unsigned char>(c));
        const int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                s.pixels[static_cast<std::size_t>((y0 + dy) * screenWidth + x0 + dx)] =
                    (g[static_cast<std::size_t>(dy)] & (0x80 >> dx)) ? 3 : 0;
        markDirty(s, x0, y0, x0 + 8, y0 + 8);
    }
    ++s.version;
}

void newLine(Screen& s) {
    s.cursorColumn = 1;
    if (s.cursorRow < textRows) ++s.cursorRow;  // nothing scrolls: the last row stays the last row
}

// Prints one item: it starts on the next row when it does not fit in the rest of this one.
void printItem(Screen& s, std::string_view item, bool endLine) {
    const int rest = s.columns() - s.cursorColumn + 1;
    if (static_cast<int>(item.size()) > rest && s.cursorColumn != 1) newLine(s);
    for (char c : item) {
        if (s.cursorColumn > s.columns()) newLine(s);
        putCharacter(s, s.cursorRow, s.cursorColumn, c);
        ++s.cursorColumn;  // may stand one past the last column until the next character wraps
    }
    if (endLine) newLine(s);
    ++s.version;
}

std::string wholeNumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

}  // namespace

Screen::Screen() {
    cells.fill(' ');
    textCells.fill(' ');
}

int rasterWidth(const Screen& s) {
    return s.mode == ScreenMode::Text ? 8 * textScreenColumns : screenWidth;
}

std::span<const DirtyRect> dirtyRects(const Screen& s) {
    return {s.dirty.rects.data(), static_cast<std::size_t>(s.dirty.count)};
}

void clearDirtyRects(Screen& s) {
    s.dirty.count = 0;
    s.dirty.whole = false;
}

char Screen::cellAt(int row, int column) const {
    if (row < 1 || row > textRows || column < 1 || column > columns()) return ' ';
    if (mode == ScreenMode::Text)
        return textCells[static_cast<std::size_t>((row - 1) * textScreenColumns + column - 1)];
    return cells[static_cast<std::size_t>((row - 1) * graphicsColumns + column - 1)];
}

void setGraphicsMode(Screen& s) {
    s.mode = ScreenMode::Graphics;
    s.pixels.fill(0);
    s.cells.fill(' ');
    s.backgroundColour = 0;
    s.cursorRow = s.cursorColumn = 1;
    markWhole(s);
    ++s.version;
}

void clearScreen(Screen& s) {
    if (s.mode == ScreenMode::Text) {
        s.textCells.fill(' ');
    } else {
        s.pixels.fill(0);
        s.cells.fill(' ');
    }
    s.cursorRow = s.cursorColumn = 1;
    markWhole(s);
    ++s.version;
}

void setBackgroundColour(Screen& s, int colour16) {
    s.backgroundColour = colour16 & 15;
    if (s.mode == ScreenMode::Graphics) markWhole(s);
    ++s.version;
}

void setPixel(Screen& s, int x, int y, int colour) {
    plot(s, x, y, colour);
    if (inside(x, y)) markRaster(s, x, y, x + 1, y + 1);
    s.colour = colour & 3;
    s.penX = x;
    s.penY = y;
    ++s.version;
}

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    lineRaw(s, x1, y1, x2, y2, colour);
    // Every point of the line lies in the box of its ends.
    markRaster(s, std::min(x1, x2), std::min(y1, y2), std::int64_t{std::max(x1, x2)} + 1,
               std::int64_t{std::max(y1, y2)} + 1);
    s.colour = colour & 3;
    s.penX = x2;
    s.penY = y2;
    ++s.version;
}

void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    drawLine(s, x1, y1, x2, y1, colour);
    drawLine(s, x2, y1, x2, y2, colour);
    drawLine(s, x2, y2, x1, y2, colour);
    drawLine(s, x1, y2, x1, y1, colour);
    s.penX = x2;  // like a line, a box leaves the pen at its second corner
    s.penY = y2;
}

void fillBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    const int left = std::max(0, std::min(x1, x2)), right = std::min(screenWidth - 1, std::max(x1, x2));
    const int top = std::max(0, std::min(y1, y2)), bottom = std::min(screenHeight - 1, std::max(y1, y2));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) plot(s, x, y, colour);
    markRaster(s, left, top, right + 1, bottom + 1);
    s.colour = colour & 3;
    s.penX = x2;
    s.penY = y2;
    ++s.version;
}

namespace {

// The eight pen moves of a drawing-command text: up, down, left, right and the four diagonals.
struct PenMove {
    char letter;
    int dx, dy;
};
constexpr PenMove moves[] = {{'U', 0, -1}, {'D', 0, 1}, {'L', -1, 0}, {'R', 1, 0},
                             {'E', 1, -1}, {'F', 1, 1}, {'G', -1, 1}, {'H', -1, -1}};

}  // namespace

bool drawCommands(Screen& s, std::string_view text) {
    // The pen may wander off the screen and come back; it is held within a range where every line stays
    // exact.
    constexpr std::int64_t penLimit = std::int64_t{1} << 28;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ';' || text[i] == ' ') {
            ++i;
            continue;
        }
        const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
        int count = 0;
        bool hasCount = false;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            count = std::min(count * 10 + (text[i++] - '0'), 1'000'000);
            hasCount = true;
        }
        if (!hasCount) count = 1;
        if (command == 'C') {
            s.colour = count & 3;
            continue;
        }
        const auto move = std::find_if(std::begin(moves), std::end(moves),
                                       [command](const PenMove& m) { return m.letter == command; });
        if (move == std::end(moves)) return false;
        const int dx = move->dx, dy = move->dy;
        const auto x2 = static_cast<int>(std::clamp(s.penX + std::int64_t{dx} * count, -penLimit, penLimit));
        const auto y2 = static_cast<int>(std::clamp(s.penY + std::int64_t{dy} * count, -penLimit, penLimit));
        drawLine(s, s.penX, s.penY, x2, y2, s.colour);
    }
    return true;
}

SpriteBlock captureBlock(const Screen& s, int x1, int y1, int x2, int y2) {
    // Pixels beyond the screen are captured as colour 0. No side is longer than maxBlockSide, so a rectangle
    // absurdly large cannot exhaust memory; a reversed one gives an empty block.
    constexpr std::int64_t maxBlockSide = 1024;
    SpriteBlock b;
    b.width = static_cast<int>(std::clamp(std::int64_t{x2} - x1 + 1, std::int64_t{0}, maxBlockSide));
    b.height = static_cast<int>(std::clamp(std::int64_t{y2} - y1 + 1, std::int64_t{0}, maxBlockSide));
    b.pixels.assign(static_cast<std::size_t>(b.width * b.height), 0);
    for (int by = 0; by < b.height; ++by) {
        const std::int64_t y = std::int64_t{y1} + by;
        if (y < 0 || y >= screenHeight) continue;
        for (int bx = 0; bx < b.width; ++bx) {
            const std::int64_t x = std::int64_t{x1} + bx;
            if (x < 0 || x >= screenWidth) continue;
            b.pixels[static_cast<std::size_t>(by * b.width + bx)] =
                static_cast<std::uint8_t>(s.pixel(static_cast<int>(x), static_cast<int>(y)));
        }
    }
    return b;
}

namespace {

// The rows of a block at least 4 and at most 8 wide, holding at least 8 pixels (see readsAsWords), as the
// bytes of a word: its first pixel in the lowest byte, each colour cut to 0..3 and the bytes beyond its width
// 0. A row before the last is read as the 8 bytes from its start (they lie in the block, which is at least 4
// wide), the last row as the 8 that end it (the block has 8 pixels).
struct RowWords {
    explicit RowWords(const SpriteBlock& b)
        : from(b.pixels.data()),
          width(static_cast<std::size_t>(b.width)),
          lastRow(static_cast<std::int64_t>(b.height) - 1),
          lastRowShift(64 - 8 * static_cast<unsigned>(b.width)),
          colourBits(0x0303030303030303ull & (~std::uint64_t{0} >> lastRowShift)) {}
    std::uint64_t operator()(std::int64_t r) const {
        std::uint64_t w;
        if (r < lastRow) {
            std::memcpy(&w, from + static_cast<std::size_t>(r) * width, 8);
        } else {
            std::memcpy(&w, from + static_cast<std::size_t>(r + 1) * width - 8, 8);
            w >>= lastRowShift;
        }
        return w & colourBits;
    }
    const std::uint8_t* from;
    std::size_t width;
    std::int64_t lastRow;
    unsigned lastRowShift;
    std::uint64_t colourBits;
};

// A block whose rows RowWords reads, on a machine that keeps the first byte of a word lowest.
bool readsAsWords(const SpriteBlock& b) {
    const std::size_t area = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
    return std::endian::native == std::endian::little && b.width >= 4 && b.width <= 8 && b.height > 0 &&
           area >= 8 && b.pixels.size() >= area;
}

// The pixels a block's move changes on one row, as the bytes of one or two words (the first pixel in the
// lowest byte of the first word).
struct RowPattern {
    std::uint64_t low = 0, high = 0;
};

// A row word moved `bytes` pixels to the right: 0 to 7 within one word, or with `wide` 0 to 8 into two.
template <bool wide>
RowPattern movedRight(std::uint64_t w, unsigned bytes) {
    const unsigned bits = 8 * bytes;
    if constexpr (wide)
        return {bits < 64 ? w << bits : 0, bits > 0 ? w >> (64 - bits) : 0};
    else
        return {w << bits, 0};
}

// Exclusive-ors the pattern into the row at `to`: one word, or with `wide` two.
template <bool wide>
void xorRow(std::uint8_t* to, RowPattern p) {
    std::uint64_t pixels8;
    std::memcpy(&pixels8, to, 8);
    pixels8 ^= p.low;
    std::memcpy(to, &pixels8, 8);
    if constexpr (wide) {
        std::memcpy(&pixels8, to + 8, 8);
        pixels8 ^= p.high;
        std::memcpy(to + 8, &pixels8, 8);
    }
}

// moveBlock's rows top..bottom (on the screen), with the block at least 4 and at most 8 wide, holding at
// least 8 pixels, and the one or two words from `left` whole on each row. Each row takes whatever part of the
// old and the new stamp lies on it.
template <bool wide>
void moveRows(Screen& s, int oldX, int oldY, int newX, int newY, const SpriteBlock& block, int left,
              std::int64_t top, std::int64_t bottom) {
    const RowWords rowWord(block);
    std::uint8_t* to = s.pixels.data() + static_cast<std::size_t>(top * screenWidth + left);
    const auto oldShift = static_cast<unsigned>(oldX - left), newShift = static_cast<unsigned>(newX - left);
    const auto height = static_cast<std::uint64_t>(block.height);
    for (std::int64_t y = top; y < bottom; ++y, to += screenWidth) {
        RowPattern p;
        if (static_cast<std::uint64_t>(y - oldY) < height) p = movedRight<wide>(rowWord(y - oldY), oldShift);
        if (static_cast<std::uint64_t>(y - newY) < height) {
            const RowPattern q = movedRight<wide>(rowWord(y - newY), newShift);
            p.low ^= q.low;
            p.high ^= q.high;
        }
        xorRow<wide>(to, p);
    }
}

}  // namespace

namespace {

// stampBlock pixel by pixel: the columns firstX .. firstX + count and rows firstY .. endY of the block.
void stampBytes(Screen& s, int x, int y, const SpriteBlock& block, StampAction action, int firstX, int count,
                int firstY, int endY) {
    for (int by = firstY; by < endY; ++by) {
        const std::uint8_t* from = block.pixels.data() + static_cast<std::size_t>(by * block.width + firstX);
        std::uint8_t* to =
            s.pixels.data() + static_cast<std::size_t>((y + by) * screenWidth + (std::int64_t{x} + firstX));
        if (action == StampAction::ExclusiveOr) {
            for (int i = 0; i < count; ++i) to[i] = static_cast<std::uint8_t>(to[i] ^ (from[i] & 3));
        } else {
            for (int i = 0; i < count; ++i) to[i] = static_cast<std::uint8_t>(3 - (from[i] & 3));
        }
    }
}

}  // namespace

void stampBlock(Screen& s, int x, int y, const SpriteBlock& block, StampAction action) {
    if (block.width <= 0 || block.height <= 0 ||
        block.pixels.size() < static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height))
        return;
    // Only the part of the block that lies on the screen is stamped.
    const auto firstX = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{x}, 0, block.width));
    const auto endX =
        static_cast<int>(std::clamp<std::int64_t>(screenWidth - std::int64_t{x}, 0, block.width));
    const auto firstY = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{y}, 0, block.height));
    const auto endY =
        static_cast<int>(std::clamp<std::int64_t>(screenHeight - std::int64_t{y}, 0, block.height));
    const int count = endX - firstX;
    if (count <= 0 || firstY >= endY) return;
    if (action == StampAction::ExclusiveOr && x >= 0 && x <= screenWidth - 8 && readsAsWords(block)) {
        // A row of the block in one word, exclusive-ored into the 8 pixels from x.
        const RowWords rowWord(block);
        std::uint8_t* to = s.pixels.data() + static_cast<std::size_t>((y + firstY) * screenWidth + x);
        for (int by = firstY; by < endY; ++by, to += screenWidth) xorRow<false>(to, {rowWord(by), 0});
    } else {
        stampBytes(s, x, y, block, action, firstX, count, firstY, endY);
    }
    markRaster(s, std::int64_t{x} + firstX, std::int64_t{y} + firstY, std::int64_t{x} + endX,
               std::int64_t{y} + endY);
    ++s.version;
}

namespace {

// moveBlock for every other move; kept apart so that the common step stays short.
[[gnu::noinline]] void moveAnyBlock(Screen& s, int oldX, int oldY, int newX, int newY,
                                    const SpriteBlock& block) {
    const int left = std::min(oldX, newX);
    const std::int64_t apart = std::int64_t{std::max(oldX, newX)} - left;
    const std::int64_t span = apart + block.width;
    const int words = span <= 8 ? 1 : 2;
    const bool inWords =
        apart <= 8 && span <= 16 && left >= 0 && left <= screenWidth - 8 * words && readsAsWords(block);
    if (!inWords) {
        stampBlock(s, oldX, oldY, block);
        stampBlock(s, newX, newY, block);
        return;
    }
    const std::int64_t top = std::max<std::int64_t>(0, std::min(oldY, newY));
    const std::int64_t bottom =
        std::min<std::int64_t>(screenHeight, std::int64_t{std::max(oldY, newY)} + block.height);
    if (top >= bottom) return;
    if (words == 1)
        moveRows<false>(s, oldX, oldY, newX, newY, block, left, top, bottom);
    else
        moveRows<true>(s, oldX, oldY, newX, newY, block, left, top, bottom);
    // The rectangle lies on the screen already.
    if (s.mode == ScreenMode::Graphics)
        markDirty(s, left, static_cast<int>(top), left + static_cast<int>(span), static_cast<int>(bottom));
    ++s.version;
}

// The common step of moveBlock: a block whose rows RowWords reads moves `apart` pixels (1 to 8) along the row
// y, its old and new stamps together within the one word from `left` on each row, or with `wide` the two, the
// whole block on the screen. Each row is erased and drawn in one sweep: the row's pixels where the block was
// and where it goes.
template <bool wide>
void moveAlongRow(Screen& s, int left, int y, int apart, const SpriteBlock& block) {
    if (s.mode == ScreenMode::Graphics) markDirty(s, left, y, left + apart + block.width, y + block.height);
    ++s.version;
    const RowWords rowWord(block);
    const auto both = [bytes = static_cast<unsigned>(apart)](std::uint64_t w) {
        RowPattern p = movedRight<wide>(w, bytes);
        p.low ^= w;
        return p;
    };
    std::uint8_t* to = s.pixels.data() + static_cast<std::size_t>(y * screenWidth + left);
    const std::uint8_t* row = rowWord.from;
    const std::uint8_t* const lastRow = row + static_cast<std::size_t>(rowWord.lastRow) * rowWord.width;
    for (; row != lastRow; row += rowWord.width, to += screenWidth) {
        std::uint64_t w;
        std::memcpy(&w, row, 8);
        xorRow<wide>(to, both(w & rowWord.colourBits));
    }
    xorRow<wide>(to, both(rowWord(rowWord.lastRow)));
}

}  // namespace

void moveBlock(Screen& s, int oldX, int oldY, int newX, int newY, const SpriteBlock& block) {
    // One word of 8 pixels a row, or two, cover both stamps when the block is narrow and moves little
    // sideways, and the words lie whole on the screen's width; rows above or below the screen are left out.
    // Otherwise (or on a machine that keeps words the other way round) it is two stamps.
    if (oldX == newX && oldY == newY) return;  // erased and drawn in the same place: nothing changes
    if (oldY == newY) {
        // The common step: along a row by a pixel or two, the whole block on the screen, in one word a row or
        // two.
        const int left = std::min(oldX, newX);
        if (left >= 0 && left <= screenWidth - 8) {
            const int apart = std::max(oldX, newX) - left;  // left is on the screen: this cannot overflow
            const bool onScreen = oldY >= 0 && oldY <= screenHeight - block.height && readsAsWords(block);
            if (onScreen && apart <= 8 - block.width) {
                moveAlongRow<false>(s, left, oldY, apart, block);
                return;
            }
            if (onScreen && apart <= 8 && left <= screenWidth - 16) {  // a robot's step of two pixels
                moveAlongRow<true>(s, left, oldY, apart, block);
                return;
            }
        }
    }
    moveAnyBlock(s, oldX, oldY, newX, newY, block);
}

void moveCursor(Screen& s, int row, int column, Cursor visible) {
    if (row != keep) s.cursorRow = std::clamp(row, 1, textRows);
    if (column != keep) s.cursorColumn = std::clamp(column, 1, s.columns());
    if (visible != Cursor::Keep) s.cursorVisible = visible == Cursor::Shown;
    ++s.version;
}

void printText(Screen& s, std::string_view text, bool endLine) {
    printItem(s, text, endLine);
}

std::string formatNumber(float value) {
    const double v = value;
    std::string digits;
    if (std::abs(v) < 1e7 && v == std::trunc(v)) {  // false for infinities and NaN too
        digits = wholeNumberText(std::abs(v));
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.7G", std::abs(v));
        digits = buf;
        if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);  // ".5", as the PC prints it
    }
    return (v < 0 ? "-" : " ") + digits + " ";
}

void printNumber(Screen& s, float value, bool endLine) {
    printItem(s, formatNumber(value), endLine);
}

std::string formatUsing(std::string_view format, std::initializer_list<FormatItem> items) {
    std::string out;
    auto item = items.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '\\') {
            std::size_t j = i + 1;
            while (j < format.size() && format[j] == ' ') ++j;
            if (j < format.size() && format[j] == '\\') {
                const std::size_t width = j - i + 1;
                if (item == items.end()) break;
                std::string field(item->isNumber ? formatNumber(item->number) : std::string(item->text));
                field.resize(width, ' ');
                out += field;
                ++item;
                i = j + 1;
                continue;
            }
        }
        if (c == '#') {
            std::size_t j = i;
            while (j < format.size() && format[j] == '#') ++j;
            const std::size_t width = j - i;
            if (item == items.end()) break;
            const double rounded = std::round(static_cast<double>(item->isNumber ? item->number : 0.0f));
            std::string number = (rounded < 0 ? "-" : "") + wholeNumberText(std::abs(rounded));
            if (number.size() > width)
                out += "%" + number;
            else
                out += std::string(width - number.size(), ' ') + number;
            ++item;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

void printFormatted(Screen& s, std::string_view format, std::initializer_list<FormatItem> items,
                    bool endLine) {
    printItem(s, formatUsing(format, items), endLine);
}

void beginTextScreen(Screen& s) {
    s.mode = ScreenMode::Text;
    s.textCells.fill(' ');
    s.textScreenVisible = false;
    s.cursorRow = s.cursorColumn = 1;
    markWhole(s);
    ++s.version;
}

void showTextScreen(Screen& s) {
    s.textScreenVisible = true;
    markWhole(s);
    ++s.version;
}

}  // namespace vorlane
