// Drawing, stamping and printing on the in-memory screen. Everything clips to the raster and the grids.
#include "platform/screen.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/font.hpp"

namespace vorlane {

namespace {

// The one bounds test for single pixels: plot drops a pixel that fails it, and pixelColour answers
// -1 for it.
bool inside(int x, int y) { return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight; }

// Only the low two bits of the colour reach the raster, so 5 paints as 1. The pixels are stored
// row by row.
void plot(Screen& s, int x, int y, int colour) {
    if (inside(x, y)) s.pixels[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<std::uint8_t>(colour & 3);
}

void lineRaw(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    // Bresenham from the first end point to the second, both drawn.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // dy is held negative, so err carries both axes in one number. From (0,0) to (2,1), dx is 2,
    // dy is -1 and err starts at 1, which paints (0,0), (1,1) and (2,1).
    int err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        plot(s, x, y, colour);
        // Tested after the plot, so a line whose ends coincide still paints its one pixel.
        if (x == x2 && y == y2) break;
        // Taken once, before either axis moves: both tests below must see the same value, and when
        // both pass the step is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Paints one character into its cell of the grid now showing; the cursor is not moved here.
void putCharacter(Screen& s, int row, int column, char c) {
    // Rows and columns count from 1. The pixel writes below have no test of their own, so this one
    // must keep the whole 8 by 8 cell inside the raster.
    if (row < 1 || row > textRows || column < 1 || column > s.columns()) return;
    if (s.mode == ScreenMode::Text) {
        s.textCells[static_cast<std::size_t>((row - 1) * textScreenColumns + column - 1)] = c;
    } else {
        // The character is kept beside its pixels so that cellAt can read it back. The glyph's
        // highest bit is its leftmost pixel, and clear bits are painted 0, so a character wipes
        // whatever its cell showed.
        s.cells[static_cast<std::size_t>((row - 1) * graphicsColumns + column - 1)] = c;
        const auto& g = glyph(static_cast<unsigned char>(c));
        const int x0 = 8 * (column - 1), y0 = 8 * (row - 1);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                s.pixels[static_cast<std::size_t>((y0 + dy) * screenWidth + x0 + dx)] =
                    (g[static_cast<std::size_t>(dy)] & (0x80 >> dx)) ? 3 : 0;
    }
    ++s.version;
}

void newLine(Screen& s) {
    s.cursorColumn = 1;
    if (s.cursorRow < textRows) ++s.cursorRow;  // nothing scrolls: the last row stays the last row
}

// Prints one item: it starts on the next row when it does not fit in the rest of this one.
void printItem(Screen& s, std::string_view item, bool endLine) {
    // Columns left, counting the one under the cursor: at column 38 of a 40-column row that is 3,
    // so an item of 4 characters starts on the next row. At column 1 a longer item stays put and
    // wraps character by character.
    const int rest = s.columns() - s.cursorColumn + 1;
    if (static_cast<int>(item.size()) > rest && s.cursorColumn != 1) newLine(s);
    for (char c : item) {
        if (s.cursorColumn > s.columns()) newLine(s);
        putCharacter(s, s.cursorRow, s.cursorColumn, c);
        ++s.cursorColumn;  // may stand one past the last column until the next character wraps
    }
    // Because wrapping waits for the next character, an item that exactly fills its row moves down
    // one row here, not two.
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

// A position off the grid reads as a space, the same as an empty cell.
char Screen::cellAt(int row, int column) const {
    if (row < 1 || row > textRows || column < 1 || column > columns()) return ' ';
    if (mode == ScreenMode::Text) return textCells[static_cast<std::size_t>((row - 1) * textScreenColumns + column - 1)];
    return cells[static_cast<std::size_t>((row - 1) * graphicsColumns + column - 1)];
}

// The text cells are left alone; only the raster, its character grid, the background and the
// cursor start afresh.
void setGraphicsMode(Screen& s) {
    s.mode = ScreenMode::Graphics;
    s.pixels.fill(0);
    s.cells.fill(' ');
    s.backgroundColour = 0;
    s.cursorRow = s.cursorColumn = 1;
    ++s.version;
}

// Clears only the store of the mode now showing. The mode, the background colour and the pen stay
// as they were.
void clearScreen(Screen& s) {
    if (s.mode == ScreenMode::Text) {
        s.textCells.fill(' ');
    } else {
        s.pixels.fill(0);
        s.cells.fill(' ');
    }
    s.cursorRow = s.cursorColumn = 1;
    ++s.version;
}

void setBackgroundColour(Screen& s, int colour16) {
    s.backgroundColour = colour16 & 15;
    ++s.version;
}

// The pen and the current colour are updated even when the pixel itself is clipped, so a later
// drawCommands starts from that point.
void setPixel(Screen& s, int x, int y, int colour) {
    plot(s, x, y, colour);
    s.colour = colour;
    s.penX = x;
    s.penY = y;
    ++s.version;
}

// The -1 for a point off the screen differs from all four colours. The footing test in the main
// loop compares with 3, so the area beyond the raster counts as not solid.
int pixelColour(const Screen& s, int x, int y) { return inside(x, y) ? s.pixel(x, y) : -1; }

void drawLine(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    // Far outside the screen a line is cut down to the part that can matter, so a wild coordinate costs nothing.
    if (std::max({std::abs(x1), std::abs(x2), std::abs(y1), std::abs(y2)}) > 4096) return;
    lineRaw(s, x1, y1, x2, y2, colour);
    s.colour = colour;
    // The pen rests on the second end point; drawCommands relies on this to join one stroke to the
    // next.
    s.penX = x2;
    s.penY = y2;
    ++s.version;
}

// The sides are drawn head to tail, so the pen finishes at the first corner.
void drawBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    drawLine(s, x1, y1, x2, y1, colour);
    drawLine(s, x2, y1, x2, y2, colour);
    drawLine(s, x2, y2, x1, y2, colour);
    drawLine(s, x1, y2, x1, y1, colour);
}

void fillBox(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    // The corners may come in either order. A box wholly off the screen leaves left above right or
    // top above bottom, so the loops paint nothing, yet the pen still moves to the unclipped
    // second corner.
    const int left = std::max(0, std::min(x1, x2)), right = std::min(screenWidth - 1, std::max(x1, x2));
    const int top = std::max(0, std::min(y1, y2)), bottom = std::min(screenHeight - 1, std::max(y1, y2));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) plot(s, x, y, colour);
    s.colour = colour;
    s.penX = x2;
    s.penY = y2;
    ++s.version;
}

// Each command is a letter with an optional count, drawn from the pen: "R10D5" goes ten pixels
// right, then five down. An unknown letter ends the run with false, and the strokes before it stay
// drawn.
bool drawCommands(Screen& s, std::string_view text) {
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
            // The cap is applied at every digit, so a long run of digits cannot overflow the int.
            count = std::min(count * 10 + (text[i++] - '0'), 100000);
            hasCount = true;
        }
        if (!hasCount) count = 1;
        int dx = 0, dy = 0;
        switch (command) {
            // Sets the colour for later strokes and goes back to the outer loop, so nothing is
            // drawn; a bare C selects colour 1.
            case 'C': s.colour = count & 3; continue;
            case 'U': dy = -1; break;
            case 'D': dy = 1; break;
            case 'L': dx = -1; break;
            case 'R': dx = 1; break;
            case 'E': dx = 1, dy = -1; break;
            case 'F': dx = 1, dy = 1; break;
            case 'G': dx = -1, dy = 1; break;
            case 'H': dx = -1, dy = -1; break;
            default: return false;
        }
        const int x2 = s.penX + dx * count, y2 = s.penY + dy * count;
        const int colour = s.colour;
        drawLine(s, s.penX, s.penY, x2, y2, colour);
    }
    return true;
}

// Both corners are included, so 0 to 7 gives a width of 8. If the second corner lies left of or
// above the first, the block is empty.
SpriteBlock captureBlock(const Screen& s, int x1, int y1, int x2, int y2) {
    SpriteBlock b;
    b.width = std::max(0, x2 - x1 + 1);
    b.height = std::max(0, y2 - y1 + 1);
    b.pixels.assign(static_cast<std::size_t>(b.width * b.height), 0);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const int c = pixelColour(s, x1 + x, y1 + y);
            // Points off the screen are stored as 0, which leaves the screen unchanged when the
            // block is stamped with ExclusiveOr.
            b.pixels[static_cast<std::size_t>(y * b.width + x)] = static_cast<std::uint8_t>(c < 0 ? 0 : c);
        }
    return b;
}

// ExclusiveOr undoes itself: the same block stamped twice at one place restores the pixels,
// provided nothing there changed in between. The other action overwrites with the inverted colour,
// 3 - c. Clipping is per pixel, so a block may hang over an edge.
void stampBlock(Screen& s, int x, int y, const SpriteBlock& block, StampAction action) {
    for (int by = 0; by < block.height; ++by) {
        const int py = y + by;
        if (py < 0 || py >= screenHeight) continue;
        for (int bx = 0; bx < block.width; ++bx) {
            const int px = x + bx;
            if (px < 0 || px >= screenWidth) continue;
            auto& p = s.pixels[static_cast<std::size_t>(py * screenWidth + px)];
            const auto c = static_cast<std::uint8_t>(block.at(bx, by));
            p = action == StampAction::ExclusiveOr ? static_cast<std::uint8_t>(p ^ c) : static_cast<std::uint8_t>(3 - c);
        }
    }
    ++s.version;
}

// An argument equal to keep leaves that coordinate alone; others are clamped to the grid of the
// current mode.
void moveCursor(Screen& s, int row, int column, Cursor visible) {
    if (row != keep) s.cursorRow = std::clamp(row, 1, textRows);
    if (column != keep) s.cursorColumn = std::clamp(column, 1, s.columns());
    if (visible != Cursor::Keep) s.cursorVisible = visible == Cursor::Shown;
    ++s.version;
}

void printText(Screen& s, std::string_view text, bool endLine) { printItem(s, text, endLine); }

// The sign takes the first place, a space when not negative, and a space follows: 12 gives " 12 "
// and -0.5 gives "-.5 ". Formatting the absolute value lets the leading zero be dropped for
// negative numbers too.
std::string formatNumber(float value) {
    const double v = value;
    std::string digits;
    if (v == static_cast<double>(static_cast<long long>(v)) && std::abs(v) < 1e7) {
        digits = wholeNumberText(std::abs(v));
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.7G", std::abs(v));
        digits = buf;
        if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);  // ".5", as the PC prints it
    }
    return (v < 0 ? "-" : " ") + digits + " ";
}

void printNumber(Screen& s, float value, bool endLine) { printItem(s, formatNumber(value), endLine); }

// Copies the format, replacing each field with the next item. When a field finds no item left, the
// output ends there and the rest of the format is dropped.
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
                // The width counts both backslashes, so two spaces between them make a field of 4;
                // text is cut or padded on the right to fit. A backslash with no partner is copied
                // as it stands.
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
            // Halves round away from zero, and a text item counts as 0. In "###", 42 comes out as
            // " 42", while 1234 is too wide and comes out whole as "%1234".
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

void printFormatted(Screen& s, std::string_view format, std::initializer_list<FormatItem> items, bool endLine) {
    printItem(s, formatUsing(format, items), endLine);
}

// The text screen starts blank and not visible, so it can be printed on before showTextScreen
// reveals it. The raster and its character grid keep their contents.
void beginTextScreen(Screen& s) {
    s.mode = ScreenMode::Text;
    s.textCells.fill(' ');
    s.textScreenVisible = false;
    s.cursorRow = s.cursorColumn = 1;
    ++s.version;
}

void showTextScreen(Screen& s) {
    s.textScreenVisible = true;
    ++s.version;
}

}  // namespace vorlane
