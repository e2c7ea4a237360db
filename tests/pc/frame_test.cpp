// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the screen: the colours, the text screen, and the host's marks over it; a part of the
// frame made again matches the whole, and the whole-multiple copy the screenshots and the page use.
#include "pc/frame.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// Switching to graphics mode also blanks the raster and puts the background back to 0, so a test
// starts from known pixels.
Screen graphicsScreen() {
    Screen s;
    setGraphicsMode(s);
    return s;
}

// Writes straight into the raster, past setPixel's clipping, pen and record of changes, so x must
// lie in 0 to 319 and y in 0 to 199: x 5, y 2 is index 2 * 320 + 5 = 645.
void put(Screen& s, int x, int y, int colour) {
    s.pixels[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<std::uint8_t>(colour);
}

TEST(Frame, GraphicsUsePaletteOneBrightWithTheChosenBackground) {
    Screen s = graphicsScreen();
    put(s, 0, 0, 0);
    put(s, 1, 0, 1);
    put(s, 2, 0, 2);
    put(s, 3, 0, 3);
    Frame f;
    for (int background = 0; background < 16; ++background) {
        // Only colour 0 may follow the background; the three other colours are compared with fixed
        // values on all sixteen backgrounds.
        s.backgroundColour = background;
        composeFrame(s, {}, f);
        ASSERT_EQ(f.width, 320);
        ASSERT_EQ(f.height, 200);
        EXPECT_EQ(f.at(0, 0), pcColours[static_cast<std::size_t>(background)]) << "background " << background;
        EXPECT_EQ(f.at(1, 0), 0xFF55FFFFu) << "cyan keeps its look on background " << background;
        EXPECT_EQ(f.at(2, 0), 0xFFFF55FFu);
        EXPECT_EQ(f.at(3, 0), 0xFFFFFFFFu);
    }
    EXPECT_EQ(pcColours[6], 0xFFAA5500u) << "brown, not dark yellow";
}

TEST(Frame, TheCursorIsTheHostsAndNeverTouchesTheRaster) {
    Screen s = graphicsScreen();
    // The last cell of the 40 by 25 grid covers x 312 to 319 and y 192 to 199, so its underscore
    // must land on raster row 199.
    s.cursorRow = 25;
    s.cursorColumn = 40;
    s.cursorVisible = true;
    const auto raster = s.pixels;
    Frame f;
    // The overlay's first flag is the lit phase of the blink, the second asks for the pause
    // notice, and the text after them is its hint.
    composeFrame(s, Overlay{true, false, {}}, f);
    for (int x = 312; x < 320; ++x) EXPECT_EQ(f.at(x, 199), 0xFFFFFFFFu) << "underscore at x " << x;
    EXPECT_EQ(f.at(311, 199), pcColours[0]);
    EXPECT_EQ(f.at(312, 198), pcColours[0]) << "an underscore, not a block";
    composeFrame(s, Overlay{false, false, {}}, f);
    EXPECT_EQ(f.at(315, 199), pcColours[0]) << "the blink's dark phase";
    s.cursorVisible = false;
    composeFrame(s, Overlay{true, false, {}}, f);
    EXPECT_EQ(f.at(315, 199), pcColours[0]) << "a hidden cursor is not drawn";
    composeFrame(s, Overlay{true, true, {}}, f);
    EXPECT_EQ(s.pixels, raster);
}

TEST(Frame, PauseNoticeSitsOverTheGamesPixels) {
    Screen s = graphicsScreen();
    Frame f;
    composeFrame(s, Overlay{false, true, {}}, f);
    int lit = 0;
    // The window is 64 by 24 pixels around the screen's middle, x 160 and y 100. The raster is
    // blank, so white here can come only from the notice.
    for (int y = 88; y < 112; ++y)
        for (int x = 128; x < 192; ++x) lit += f.at(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(lit, 100) << "a bordered box with the word in it, in the middle of the screen";
    EXPECT_EQ(f.at(10, 10), pcColours[0]);
}

TEST(Frame, TextScreenIsDarkUntilShown) {
    Screen s = graphicsScreen();
    s.mode = ScreenMode::Text;
    s.textScreenVisible = false;
    // A '#' in every cell means that any leak of the hidden text would light pixels.
    s.textCells.fill('#');
    Frame f;
    composeFrame(s, {}, f);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 200);
    for (std::uint32_t p : f.pixels)
        ASSERT_EQ(p, 0xFF000000u) << "the text screen showed while being written";
}

TEST(Frame, TheNoticeSaysWhichKeyGoesOn) {
    Screen s = graphicsScreen();
    Frame f;
    composeFrame(s, Overlay{false, true, "P or Pause goes on"}, f);
    const Rect box = noticeArea(f, Overlay{false, true, "P or Pause goes on"});
    // The hint has 18 characters of 8 pixels, and 16 more pixels for both side margins: 18 * 8 +
    // 16 = 160.
    EXPECT_EQ(box.w, 18 * 8 + 16);
    EXPECT_EQ(f.at(box.x, box.y), 0xFFFFFFFFu) << "framed";
    int lit = 0;
    for (int x = box.x + 8; x < box.x + box.w - 8; ++x)
        for (int y = box.y + 24; y < box.y + 32; ++y) lit += f.at(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(lit, 100) << "the second line holds the hint";
    // A hint longer than the screen is cut to fit inside it.
    const Rect wide = noticeArea(f, Overlay{false, true, std::string(60, 'x')});
    // Uncut, 60 characters would ask for 60 * 8 + 16 = 496 pixels, more than the 320 there are.
    EXPECT_GE(wide.x, 0);
    EXPECT_LE(wide.x + wide.w, 320);
}

TEST(Frame, AnAreaMadeAgainMatchesTheWholeFrame) {
    for (const bool text : {false, true}) {
        Screen s = graphicsScreen();
        if (text) {
            beginTextScreen(s);
            printText(s, "Hello there", true);
            showTextScreen(s);
        }
        s.cursorRow = 3;
        s.cursorColumn = 5;
        s.cursorVisible = true;
        const Overlay overlay{true, true, "Pause goes on"};
        Frame stale, whole;
        // This frame shows the screen before the changes below, so whatever composeArea fails to
        // redraw stays visibly out of date.
        composeFrame(s, overlay, stale);
        // The screen changes in and around the area; only the area is made again.
        for (int x = 0; x < 320; ++x) put(s, x, 90, 2);
        if (text) printText(s, "More text that goes on", true);
        s.cursorRow = 12;
        // In the graphics case the new background alters the look of colour 0 everywhere, which
        // makes nearly the whole old frame wrong.
        s.backgroundColour = text ? 0 : 2;
        const Rect area{0, 0, stale.width, stale.height};
        composeArea(s, overlay, stale, area);
        composeFrame(s, overlay, whole);
        EXPECT_EQ(stale.pixels, whole.pixels) << (text ? "text" : "graphics");
        // A small area over the notice's edge draws exactly the whole frame's pixels there.
        Frame partial = whole;
        // Composed pixels carry 0xFF in their top byte, so 0 marks a pixel that composeArea has
        // not written.
        std::fill(partial.pixels.begin(), partial.pixels.end(), 0u);
        const Rect box = noticeArea(whole, overlay);
        // The area straddles the notice's top left corner: columns box.x - 3 to box.x + 5 and rows
        // box.y - 2 to box.y + 4. Column box.x + 6 is the first one outside it.
        composeArea(s, overlay, partial, {box.x - 3, box.y - 2, 9, 7});
        for (int y = box.y - 2; y < box.y + 5; ++y)
            for (int x = box.x - 3; x < box.x + 6; ++x)
                ASSERT_EQ(partial.at(x, y), whole.at(x, y)) << x << "," << y;
        EXPECT_EQ(partial.at(box.x + 6, box.y), 0u) << "nothing outside the area is touched";
    }
}

TEST(Frame, ACaptionAndTheSettingsScreenAreTheHostsOwnAndAPartOfThemDrawsAsTheWhole) {
    Screen s = graphicsScreen();
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) put(s, x, y, 1);
    Overlay overlay;
    overlay.caption = "Oxygen low";
    overlay.panel = {"SETTINGS", "", "volume            100", "jump              Space"};
    // The lit line is counted from 0, so 3 is the "jump" line, the fourth of the panel.
    overlay.panelLit = 3;
    Frame f, plain;
    composeFrame(s, overlay, f);
    composeFrame(s, {}, plain);
    const Rect caption = captionArea(f, overlay), panel = panelArea(f, overlay);
    // Ten characters make 80 pixels and the margins 8 more, so the caption is 88 wide and starts
    // at (320 - 88) / 2 = 116.
    EXPECT_EQ(caption, (Rect{(320 - 88) / 2, 176, 88, 12}));
    // Four lines of 8 rows and 8 rows of margin make 40, centred at y 80 across the full width.
    EXPECT_EQ(panel, (Rect{0, (200 - 40) / 2, 320, 40}));
    const std::uint32_t cyan = graphicsPalette(0)[1];
    // The caption: the game's cyan letters on black; the lit line: black letters on cyan.
    int cyanInCaption = 0, blackInLit = 0;
    for (int y = caption.y; y < caption.y + caption.h; ++y)
        for (int x = caption.x; x < caption.x + caption.w; ++x) cyanInCaption += f.at(x, y) == cyan;
    // The lit line starts below the 4-row margin and three lines of 8: rows 80 + 4 + 24 = 108 to
    // 115.
    for (int y = panel.y + 4 + 3 * 8; y < panel.y + 4 + 4 * 8; ++y)
        for (int x = panel.x + 8; x < panel.x + panel.w - 8; ++x) blackInLit += f.at(x, y) == 0xFF000000u;
    EXPECT_GT(cyanInCaption, 40);
    EXPECT_GT(blackInLit, 40);
    // Outside them the frame is the game's own; the game's raster is never touched.
    EXPECT_EQ(f.at(5, 5), plain.at(5, 5));
    EXPECT_EQ(f.at(5, 195), plain.at(5, 195));
    // This point lies inside the caption, x 116 to 203 and y 176 to 187, so it would show a
    // caption written into the raster.
    EXPECT_EQ(s.pixels[static_cast<std::size_t>(180 * screenWidth + 160)], 1);
    // Made again in part, over the edges of both, they draw what the whole frame has there.
    Frame partial = plain;
    // The redraw starts from a frame without caption or panel, so the parts of them inside these
    // rectangles must come from composeArea itself.
    for (const Rect r : {Rect{caption.x - 3, caption.y - 2, 20, 8}, Rect{panel.x + 2, panel.y - 3, 30, 30}})
        composeArea(s, overlay, partial, r);
    for (const Rect r : {Rect{caption.x - 3, caption.y - 2, 20, 8}, Rect{panel.x + 2, panel.y - 3, 30, 30}})
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(partial.at(x, y), f.at(x, y)) << x << "," << y;
}

TEST(Frame, ScaledBytesRepeatEachPixel) {
    Frame f;
    f.width = 2;
    f.height = 1;
    f.pixels = {0xFF123456, 0xFFABCDEF};
    std::vector<std::uint8_t> rgb, rgba;
    // Two factors of 2 turn the 2 by 1 frame into 4 by 2 pixels of 3 bytes, 24 in all, with the
    // second row a repeat of the first.
    scaledBytes(f, 2, 2, 3, rgb);
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x12, 0x34, 0x56, 0xAB, 0xCD,
                                              0xEF, 0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x12,
                                              0x34, 0x56, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}));
    // With four bytes a pixel, the top byte of the stored value, 0xFF, goes last: red, green,
    // blue, then opacity.
    scaledBytes(f, 1, 1, 4, rgba);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF, 0xAB, 0xCD, 0xEF, 0xFF}));
}

}  // namespace
}  // namespace vorlane
