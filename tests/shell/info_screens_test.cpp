// SPDX-License-Identifier: GPL-3.0-or-later
// The story screen and the special room's drawing, read back through the text grids.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/dumps.hpp"
#include "level/room_drawing.hpp"
#include "shell/shell.hpp"
#include "support/game_harness.hpp"

namespace vorlane {
namespace {

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The story screen as the text dump shows it, against the stored screen (code page 437 bytes, 80 columns by
// 25 rows); VORLANE_UPDATE_GOLDEN=1 rewrites the file.
TEST(StoryScreen, ShowsTheStoryAndControlsAsStored) {
    test::GameHarness h;
    showStoryScreen(h.game);
    ASSERT_EQ(h.screen.mode, ScreenMode::Text);
    const std::string shown = textDump(h.game);
    const std::filesystem::path stored =
        std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/shell/story_screen.txt";
    if (std::getenv("VORLANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(stored, std::ios::binary) << shown;
    }
    std::ifstream in(stored, std::ios::binary);
    ASSERT_TRUE(in) << stored;
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(shown, expected) << "the story screen differs from " << stored;
    // The rule on row 24 did not end its line: the cursor stays there, so nothing can scroll.
    EXPECT_EQ(h.screen.cursorRow, 24);
    EXPECT_FALSE(h.screen.cursorVisible);
}

TEST(StoryScreen, BecomesVisibleOnlyWhenComplete) {
    // A host presents the screen only when game time moves: composing the story never waits, so no host can
    // show it half-written.
    test::GameHarness h;
    h.screen.textScreenVisible = true;
    const long waitsBefore = h.host.waits;
    showStoryScreen(h.game);
    EXPECT_EQ(h.host.waits, waitsBefore);
    EXPECT_TRUE(h.screen.textScreenVisible);
}

TEST(SpecialRoom, MessageRowsFitTheScreenWithoutWrapping) {
    test::GameHarness h;
    drawSpecialRoom(h.screen);
    const char* rows[] = {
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
        "",
    };
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(h.row(r), padded(rows[r - 1], 40)) << "row " << r;
    EXPECT_FALSE(h.screen.cursorVisible);
}

TEST(SpecialRoom, FloorWithTwoGapsPlatformAndLadder) {
    test::GameHarness h;
    drawSpecialRoom(h.screen);
    for (int x = 0; x < screenWidth; ++x) {
        const bool gap = (x >= 51 && x <= 59) || (x >= 261 && x <= 269);
        EXPECT_EQ(h.pixel(x, 191), gap ? 0 : 3) << "floor at x " << x;
        EXPECT_EQ(h.pixel(x, 140), 3) << "platform at x " << x;
        EXPECT_EQ(h.pixel(x, 141), x >= 157 && x <= 163 ? 1 : 3) << "platform's lower row at x " << x;
    }
    // Fourteen rung steps from the platform: rails from row 141 to 183, rungs every third row.
    for (int y = 141; y <= 183; ++y) {
        EXPECT_EQ(h.pixel(157, y), 1) << "left rail at row " << y;
        EXPECT_EQ(h.pixel(163, y), 1) << "right rail at row " << y;
        EXPECT_EQ(h.pixel(160, y), (y - 141) % 3 == 0 || y == 178 ? 1 : 0) << "ladder middle at row " << y;
    }
    EXPECT_EQ(h.pixel(157, 184), 0);
}

}  // namespace
}  // namespace vorlane
