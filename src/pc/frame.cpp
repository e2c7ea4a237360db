// SPDX-License-Identifier: GPL-3.0-or-later
// Composing the game's screen as the monitor shows it, and the host's marks over it.
#include "pc/frame.hpp"

#include <algorithm>

#include "pc/font.hpp"

namespace vorlane {

// Turns the game's screen into 32-bit pixels, alpha in the top byte, then lays the host's marks
// over them. composeFrame sizes the frame to the screen's mode and passes the whole of it to
// composeArea, which repaints the raster first and the marks after it. Painting is clipped to the
// area asked for, so one part can be redrawn alone once the frame has its size. The functions that
// return a mark's rectangle also serve the drawing code, and an empty rectangle means the mark is
// not showing. scaledBytes then turns a finished frame into enlarged rows of bytes.
const std::array<std::uint32_t, 16> pcColours{
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Only entry 0 varies. The mask keeps the index inside the 16 colours, so 17 gives the same
// background as 1.
std::array<std::uint32_t, 4> graphicsPalette(int backgroundColour) {
    return {pcColours[static_cast<std::size_t>(backgroundColour & 15)], 0xFF55FFFF, 0xFFFF55FF, 0xFFFFFFFF};
}

// Stored row by row, 7 values to a row: the pixel at x 0, y 5 is element 35. A digit becomes its
// own value and a dot becomes 0.
const std::array<std::uint8_t, 7 * 12> manIcon = [] {
    const char* rows[12] = {"..333..", ".33333.", ".33333.", "..333..", "...3...", "3333333",
                            "..333..", "..333..", "..333..", "..333..", "..3.3..", ".3...3."};
    std::array<std::uint8_t, 7 * 12> p{};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 7; ++x)
            p[static_cast<std::size_t>(y * 7 + x)] =
                rows[y][x] == '.' ? 0 : static_cast<std::uint8_t>(rows[y][x] - '0');
    return p;
}();

namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t textInk = 0xFFAAAAAA;  // the text screen's light grey on black
constexpr int cursorRowInCell = 7;             // an underscore on the bottom row of the cell

// Rectangles that do not meet give a width or height of 0, never a negative one: spans 0..10 and
// 20..25 give x1 - x0 = -10, raised to 0. The painting loops rely on this to do nothing.
Rect intersect(Rect a, Rect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Nothing here checks against the frame's edges, so the clip must already lie inside the frame.
void fill(Frame& f, Rect r, Rect clip, std::uint32_t colour) {
    r = intersect(r, clip);
    for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(f.pixels.begin() + y * f.width + r.x, r.w, colour);
}

// Both ink and paper are written, so a character covers whatever was under it. Visiting only the
// clipped part keeps y - y0 and x - x0 within 0..7: a cell at x 4 clipped from x 6 starts with the
// mask 0x80 >> 2.
void drawGlyph(Frame& f, int x0, int y0, unsigned char c, std::uint32_t ink, std::uint32_t paper, Rect clip) {
    const auto& rows = glyph(c);
    const Rect r = intersect({x0, y0, 8, 8}, clip);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            f.pixels[static_cast<std::size_t>(y * f.width + x)] =
                (rows[static_cast<std::size_t>(y - y0)] & (0x80 >> (x - x0))) ? ink : paper;
}

void drawText(Frame& f, int x0, int y0, const std::string& text, Rect clip, std::uint32_t ink = white,
              std::uint32_t paper = black) {
    for (std::size_t i = 0; i < text.size(); ++i)
        drawGlyph(f, x0 + static_cast<int>(i) * 8, y0, static_cast<unsigned char>(text[i]), ink, paper, clip);
}

constexpr std::uint32_t cyan = 0xFF55FFFF;  // the game's own colours: palette 1 in high intensity
constexpr std::uint32_t magenta = 0xFFFF55FF;

// The settings screen: a box of the game's colours over the frame, its first line the title, the lit line
// in reverse.
void drawPanel(Frame& f, const Overlay& overlay, Rect clip) {
    const Rect box = panelArea(f, overlay);
    if (box.empty() || intersect(box, clip).empty()) return;
    fill(f, box, clip, cyan);
    fill(f, {box.x + 1, box.y + 1, box.w - 2, box.h - 2}, clip, black);
    // One column is left free at each side: a box 320 wide holds 40 - 2 = 38 characters.
    const int columns = box.w / 8 - 2;
    for (std::size_t i = 0; i < overlay.panel.size(); ++i) {
        std::string line = overlay.panel[i].substr(0, static_cast<std::size_t>(columns));
        const bool lit = static_cast<int>(i) == overlay.panelLit;
        // Padding with spaces carries the reversed colours across the whole line, not just under
        // its words.
        if (lit) line.resize(static_cast<std::size_t>(columns), ' ');
        drawText(f, box.x + 8, box.y + 4 + static_cast<int>(i) * 8, line, clip,
                 lit ? black : (i == 0 ? magenta : white), lit ? cyan : black);
    }
}

bool textShowing(const Screen& s) {
    return s.mode == ScreenMode::Graphics || s.textScreenVisible;
}

void composeRaster(const Screen& s, Frame& f, Rect r) {
    if (s.mode == ScreenMode::Text) {
        // While the text screen is being written it stays dark.
        if (!s.textScreenVisible) {
            fill(f, r, r, black);
            return;
        }
        // Each cell that r touches is drawn and drawGlyph trims it: x 12 with width 10 covers
        // columns 1 to 2. The - 1 needs r to be non-empty, which composeArea ensures.
        for (int row = r.y / 8; row <= (r.y + r.h - 1) / 8; ++row)
            for (int col = r.x / 8; col <= (r.x + r.w - 1) / 8; ++col)
                drawGlyph(f, col * 8, row * 8,
                          static_cast<unsigned char>(
                              s.textCells[static_cast<std::size_t>(row * textScreenColumns + col)]),
                          textInk, black, r);
        return;
    }
    const auto palette = graphicsPalette(s.backgroundColour);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint8_t* src = s.pixels.data() + y * screenWidth + r.x;
        std::uint32_t* dst = f.pixels.data() + y * f.width + r.x;
        // The mask keeps the index within the palette's four entries.
        for (int x = 0; x < r.w; ++x) dst[x] = palette[src[x] & 3];
    }
}

// Order decides what covers what: the cursor lies lowest, then the strip, the caption and the
// panel.
void drawMarks(const Screen& s, const Overlay& overlay, Frame& f, Rect clip) {
    const Rect cursor = intersect(cursorArea(s, overlay), clip);
    if (!cursor.empty()) fill(f, cursor, cursor, s.mode == ScreenMode::Text ? textInk : white);
    const Rect strip = stripArea(f, overlay);
    if (!strip.empty() && !intersect(strip, clip).empty()) {
        fill(f, strip, clip, black);
        // Text starts 4 pixels in, so one character fewer than the frame's width is allowed: 39 in
        // a frame 320 wide.
        for (std::size_t i = 0; i < overlay.strip.size(); ++i)
            drawText(f, 4, 1 + static_cast<int>(i) * 8,
                     overlay.strip[i].substr(0, static_cast<std::size_t>(f.width / 8 - 1)), clip);
    }
    const Rect caption = captionArea(f, overlay);
    if (!caption.empty() && !intersect(caption, clip).empty()) {
        fill(f, caption, clip, black);
        drawText(f, caption.x + 4, caption.y + 2,
                 overlay.caption.substr(0, static_cast<std::size_t>(f.width / 8 - 2)), clip, cyan);
    }
    drawPanel(f, overlay, clip);
    const Rect box = noticeArea(f, overlay);
    // An open panel suppresses the pause notice, even while the overlay says paused.
    if (box.empty() || intersect(box, clip).empty() || !overlay.panel.empty()) return;
    fill(f, box, clip, white);
    fill(f, {box.x + 1, box.y + 1, box.w - 2, box.h - 2}, clip, black);
    drawText(f, box.x + (box.w - 6 * 8) / 2, box.y + 8, "PAUSED", clip);
    if (!overlay.resumeHint.empty())
        drawText(f, box.x + (box.w - static_cast<int>(overlay.resumeHint.size()) * 8) / 2, box.y + 24,
                 overlay.resumeHint, clip);
}

}  // namespace

Rect cursorArea(const Screen& s, const Overlay& overlay) {
    if (!overlay.cursorOn || !s.cursorVisible || !textShowing(s) || s.cursorRow < 1 ||
        s.cursorRow > textRows || s.cursorColumn < 1 || s.cursorColumn > s.columns())
        return {};
    // Cursor positions count from 1, so row 25, column 1 gives x 0, y 24 * 8 + 7 = 199.
    return {(s.cursorColumn - 1) * 8, (s.cursorRow - 1) * 8 + cursorRowInCell, 8, 1};
}

Rect noticeArea(const Frame& f, const Overlay& overlay) {
    if (!overlay.paused) return {};
    // The hint is cut to what fits in the frame, with room for the box's border around it.
    const int hintChars = std::min(static_cast<int>(overlay.resumeHint.size()), f.width / 8 - 2);
    // The box is never narrower than "PAUSED" needs: without a hint it is 6 * 8 + 16 = 64 wide,
    // with a hint of 20 characters 176.
    const int w = std::max(6, hintChars) * 8 + 16;
    const int h = overlay.resumeHint.empty() ? 24 : 40;
    return {(f.width - w) / 2, (f.height - h) / 2, w, h};
}

Rect stripArea(const Frame& f, const Overlay& overlay) {
    if (overlay.strip.empty()) return {};
    // The 2 extra rows leave one above and one below the text: three lines make 26.
    return {0, 0, f.width, static_cast<int>(overlay.strip.size()) * 8 + 2};
}

Rect captionArea(const Frame& f, const Overlay& overlay) {
    if (overlay.caption.empty()) return {};
    const int chars = std::min(static_cast<int>(overlay.caption.size()), f.width / 8 - 2);
    const int w = chars * 8 + 8;
    // In a frame 200 high the caption fills rows 176 to 187, leaving 12 rows free below it.
    return {(f.width - w) / 2, f.height - 24, w, 12};
}

Rect panelArea(const Frame& f, const Overlay& overlay) {
    if (overlay.panel.empty()) return {};
    // 38 letters wide, as tall as its lines, in the middle of the frame (of the text screen's too).
    const int w = std::min(f.width, 40 * 8);
    // Four rows of margin lie above and below the lines: 10 lines make 88.
    const int h = std::min(f.height, static_cast<int>(overlay.panel.size()) * 8 + 8);
    return {(f.width - w) / 2, (f.height - h) / 2, w, h};
}

// Must run before composeArea whenever the mode changes, because composeArea takes the frame's
// width and height as they stand.
void composeFrame(const Screen& s, const Overlay& overlay, Frame& f) {
    f.width = s.mode == ScreenMode::Text ? textScreenColumns * 8 : screenWidth;
    f.height = screenHeight;
    f.pixels.resize(static_cast<std::size_t>(f.width * f.height));
    composeArea(s, overlay, f, {0, 0, f.width, f.height});
}

void composeArea(const Screen& s, const Overlay& overlay, Frame& f, Rect area) {
    area = intersect(area, {0, 0, f.width, f.height});
    if (area.empty()) return;
    composeRaster(s, f, area);
    // The hint is cut in a copy to the same limit noticeArea uses. drawMarks centres it by its
    // full length, so a longer one would start left of its box.
    Overlay marks = overlay;
    if (static_cast<int>(marks.resumeHint.size()) > f.width / 8 - 2)
        marks.resumeHint.resize(static_cast<std::size_t>(f.width / 8 - 2));
    drawMarks(s, marks, f, area);
}

// Bytes go out as red, green, blue, then alpha when channels is 4. The row size is computed from
// channels, so it must be 3 or 4 to match what is written. Scales below 1 count as 1.
void scaledBytes(const Frame& f, int sx, int sy, int channels, std::vector<std::uint8_t>& out) {
    sx = std::max(sx, 1);
    sy = std::max(sy, 1);
    const auto rowBytes = static_cast<std::size_t>(f.width * sx * channels);
    out.resize(rowBytes * static_cast<std::size_t>(f.height * sy));
    for (int y = 0; y < f.height; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y * sy) * rowBytes;
        std::uint8_t* p = row;
        for (int x = 0; x < f.width; ++x) {
            const std::uint32_t c = f.at(x, y);
            for (int k = 0; k < sx; ++k) {
                *p++ = static_cast<std::uint8_t>(c >> 16);
                *p++ = static_cast<std::uint8_t>(c >> 8);
                *p++ = static_cast<std::uint8_t>(c);
                if (channels == 4) *p++ = static_cast<std::uint8_t>(c >> 24);
            }
        }
        // The first enlarged row is copied sy - 1 times below itself, so the pixels are converted
        // once per source row.
        for (int k = 1; k < sy; ++k) std::copy_n(row, rowBytes, row + static_cast<std::size_t>(k) * rowBytes);
    }
}

}  // namespace vorlane
