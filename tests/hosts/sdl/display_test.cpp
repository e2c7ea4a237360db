// SPDX-License-Identifier: GPL-3.0-or-later
// The window's picture: where it goes, how it is scaled, and the colours, cursor and notices in it. The last
// tests present through a real window and read the pixels back: on SDL's dummy driver, and again on an X
// server (Xvfb) where what the server shows is read back from it.
#include "hosts/sdl/display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace vorlane {
namespace {

TEST(Display, LayoutKeepsTheMonitorShapeAndScalesByWholeMultiplesFirst) {
    struct Case {
        int outW, outH, srcW, srcH;
        Rect target;
        int scaleX, scaleY;
        bool smooth;
    };
    const Case cases[] = {
        // Five times 320 x 240: the raster's rows are exactly six tall, nothing is smoothed.
        {1600, 1200, 320, 200, {0, 0, 1600, 1200}, 5, 6, false},
        // A wide window: bars left and right.
        {1920, 1080, 320, 200, {240, 0, 1440, 1080}, 5, 6, true},
        // A tall window: bars above and below.
        {960, 1000, 320, 200, {0, 140, 960, 720}, 3, 4, true},
        // Four times: whole multiples just above the rectangle, then a slight smooth fit down to it.
        {1280, 960, 320, 200, {0, 0, 1280, 960}, 4, 5, true},
        // The 80-column text screen in the same rectangle.
        {1280, 960, 640, 200, {0, 0, 1280, 960}, 2, 5, true},
        {320, 240, 320, 200, {0, 0, 320, 240}, 1, 2, true},
    };
    for (const Case& c : cases) {
        const FrameLayout l = layoutFrame(c.outW, c.outH, c.srcW, c.srcH);
        const std::string what = std::to_string(c.outW) + "x" + std::to_string(c.outH);
        EXPECT_EQ(l.target, c.target) << what;
        EXPECT_EQ(l.scaleX, c.scaleX) << what;
        EXPECT_EQ(l.scaleY, c.scaleY) << what;
        EXPECT_EQ(l.smooth, c.smooth) << what;
        // Never a small image blown up smoothly: the whole-multiple frame covers the rectangle.
        EXPECT_GE(c.srcW * l.scaleX, l.target.w) << what;
        EXPECT_GE(c.srcH * l.scaleY, l.target.h) << what;
    }
}

TEST(Display, OnlyPixelsStraddlingARasterBoundaryAreBlended) {
    struct Case {
        int out, src, multiple;
    };
    for (const Case c :
         {Case{1200, 200, 6}, Case{960, 200, 5}, Case{720, 200, 4}, Case{1440, 320, 5}, Case{300, 320, 1}}) {
        const ScaleTaps t = scaleTaps(c.out, c.src, c.multiple);
        const std::string what = std::to_string(c.src) + " to " + std::to_string(c.out);
        int blended = 0;
        for (int i = 0; i < c.out; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Each output pixel lies over the source pixel it comes from (or between two neighbours).
            const double centre = (i + 0.5) * c.src / c.out;
            EXPECT_LE(std::abs(t.first[k] + 0.5 - centre), 1.0) << what << " at " << i;
            if (t.weight[k] == 0) {
                EXPECT_EQ(t.first[k], t.second[k]) << what;
                continue;
            }
            ++blended;
            EXPECT_EQ(t.second[k], t.first[k] + 1) << what << " blends pixels that are not neighbours";
        }
        if (c.out == c.src * c.multiple) {
            EXPECT_EQ(blended, 0) << what << ": a whole multiple needs no smoothing";
        } else if (c.out > c.src) {
            EXPECT_LE(blended, c.src) << what << ": at most one blended pixel per boundary";
        }
    }
}

TEST(Display, DefaultWindowIsTheLargestMultipleThatFitsComfortably) {
    EXPECT_EQ(defaultWindowScale(1920, 1050), 3);
    EXPECT_EQ(defaultWindowScale(2560, 1410), 5);
    EXPECT_EQ(defaultWindowScale(3840, 2130), 7);
    EXPECT_EQ(defaultWindowScale(1366, 738), 2);
    EXPECT_EQ(defaultWindowScale(640, 400), 1) << "a tiny display still gets a window";
}

Screen graphicsScreen() {
    Screen s;
    setGraphicsMode(s);
    return s;
}

void put(Screen& s, int x, int y, int colour) {
    s.pixels[static_cast<std::size_t>(y * screenWidth + x)] = colour;
}

// Presenting through a real window of the dummy video driver and reading back what it shows.
class PresentedPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(display.emplace().open(DisplaySettings{false, 2}, error)) << error;
    }
    void TearDown() override {
        display.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::optional<Display> display;
};

TEST_F(PresentedPicture, EachRasterPixelIsACrispBlockInItsColour) {
    // Twice 320 x 240: every raster pixel becomes 2 x 2.4 output pixels; whole rows of 2 x 3 are scaled
    // down only slightly, so a pixel's middle keeps its colour exactly.
    Screen s = graphicsScreen();
    s.backgroundColour = 1;
    put(s, 10, 20, 1);
    put(s, 11, 20, 2);
    put(s, 319, 199, 3);
    Frame f, shown;
    composeFrame(s, {}, f);
    display->present(f);
    display->readBack(shown);
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    auto at = [&](double rasterX, double rasterY) {
        return shown.at(static_cast<int>(rasterX * 2), static_cast<int>(rasterY * 2.4));
    };
    EXPECT_EQ(at(10.5, 20.5), 0xFF55FFFFu);
    EXPECT_EQ(at(11.5, 20.5), 0xFFFF55FFu);
    EXPECT_EQ(at(319.5, 199.5), 0xFFFFFFFFu);
    EXPECT_EQ(at(100.5, 100.5), 0xFF0000AAu) << "colour 0 shows the blue background";
    // Crisp across: the two neighbours meet on a column boundary with no blend between them.
    EXPECT_EQ(shown.at(21, 49), 0xFF55FFFFu);
    EXPECT_EQ(shown.at(22, 49), 0xFFFF55FFu);
}

TEST_F(PresentedPicture, WholeMultiplesArePixelExact) {
    SDL_SetWindowSize(display->window(), 1600, 1200);
    Screen s = graphicsScreen();
    for (int x = 0; x < 320; ++x) put(s, x, 7, x % 4);
    Frame f, shown;
    composeFrame(s, {}, f);
    display->present(f);
    display->readBack(shown);
    ASSERT_EQ(shown.width, 1600);
    ASSERT_EQ(shown.height, 1200);
    const auto palette = graphicsPalette(0);
    for (int y = 42; y < 48; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(shown.at(x, y), palette[static_cast<std::size_t>((x / 5) % 4)]) << x << "," << y;
    EXPECT_EQ(shown.at(0, 41), palette[0]);
    EXPECT_EQ(shown.at(0, 48), palette[0]);
}

TEST_F(PresentedPicture, RedrawingOnlyWhatChangedShowsTheSameAsAWholeRedraw) {
    // A figure moves diagonally across the blended row and column boundaries, drawn by the screen's own
    // operations: the window that is sent only the changed areas must end up showing exactly what a second
    // window, drawn whole each time, shows.
    Display other;
    std::string error;
    ASSERT_TRUE(other.open(DisplaySettings{false, 2}, error)) << error;
    // Side by side, so that on an X server neither hides what the other shows.
    SDL_SetWindowPosition(display->window(), 0, 0);
    SDL_SetWindowPosition(other.window(), 700, 0);
    Screen s = graphicsScreen();
    SpriteBlock figure{7, 5, std::vector<std::uint8_t>(35, 3)};
    figure.pixels[10] = 2;
    Frame f, partial, whole;
    composeFrame(s, {}, f);
    display->present(f);
    clearDirtyRects(s);
    for (int step = 0; step < 14; ++step) {
        if (step > 0) stampBlock(s, 100 + step - 1, 50 + step - 1, figure);  // erase
        stampBlock(s, 100 + step, 50 + step, figure);
        setPixel(s, 10 + step * 3, 190, step % 4);
        std::vector<Rect> areas;
        for (const DirtyRect& r : dirtyRects(s)) areas.push_back(Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        ASSERT_FALSE(areas.empty());
        for (const Rect& a : areas) composeArea(s, {}, f, a);
        clearDirtyRects(s);
        display->presentAreas(f, areas);
        other.present(f);
        display->readBack(partial);
        other.readBack(whole);
        ASSERT_EQ(partial.pixels, whole.pixels) << "after step " << step;
    }
}

TEST_F(PresentedPicture, OnAnXServerThePictureGoesThroughSharedMemory) {
    if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not on an X server";
    EXPECT_TRUE(display->sharesMemoryWithX());
    // Still so at another size, and the server shows the new picture.
    SDL_SetWindowSize(display->window(), 960, 720);
    Screen s = graphicsScreen();
    put(s, 0, 0, 3);
    Frame f, shown;
    composeFrame(s, {}, f);
    display->present(f);
    EXPECT_TRUE(display->sharesMemoryWithX());
    display->readBack(shown);
    ASSERT_EQ(shown.width, 960);
    EXPECT_EQ(shown.at(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(shown.at(100, 100), graphicsPalette(0)[0]);
}

TEST_F(PresentedPicture, AWideWindowIsLetterboxed) {
    SDL_SetWindowSize(display->window(), 1000, 480);
    Screen s = graphicsScreen();
    s.backgroundColour = 15;  // white, so the black bars show against it
    Frame f, shown;
    composeFrame(s, {}, f);
    display->present(f);
    display->readBack(shown);
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 480);
    EXPECT_EQ(shown.at(0, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vorlane
