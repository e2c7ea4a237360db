// The story screen and the special room's picture, read back through the text grids.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.hpp"

namespace vorlane {
namespace {

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

TEST(StoryScreen, ShowsTheStoryAndControlsRowByRow) {
    test::Harness h;
    showStoryScreen(h.game);
    ASSERT_EQ(h.screen.mode, ScreenMode::Text);

    const std::string rule(32, '\xC4');
    const std::string rows[25] = {
        " " + rule + "\xB4" + "clankwrecker" + "\xC3" + rule,
        "",
        "   You are the clankwrecker from the  space station. Unfortunately , The Robots",
        "have gone crazy  !!! And are after you , the only Human they know of.  you must",
        "find all his keys and escape the space station ,or be killed by the Mad Robots.",
        "   your  keys are located around the station in  5  different rooms.  Obstacles",
        "which you must avoid include:   The Mad Robots , Long Jumps and Falls , and Low",
        "Oxygen.  In  some  of the  rooms are Special devices which may help you escape",
        "the robots such as the slides in room #2.",
        "   After finishing five rooms there is a special halftime and then play resumes",
        "only the robots are madder!  There are  Five  difficulty levels, Five different",
        "Halftimes , and a Special room. The special room is hidden , but finding it may",
        "be profitable. Can you find the special room?",
        "",
        std::string(31, ' ') + "Keyboard Controls",
        "                  Left & right arrows  -  move     Left & right.",
        "                     Up & down arrows  -  move     up & down.",
        "                             Spacebar  -  Make you jump.",
        "                      End & PgDn keys  -  move you Left & right",
        "                                          one space only.",
        "",
        "",
        "",
        " " + std::string(78, '\xC4'),
        "",  // kept free for the high-score prompt
    };
    EXPECT_EQ(rows[0].size(), 79u);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.row(r), padded(rows[r - 1], 80)) << "row " << r;
    // The rule did not end its line: the cursor stays on row 24, so nothing can scroll.
    EXPECT_EQ(h.screen.cursorRow, 24);
    EXPECT_FALSE(h.screen.cursorVisible);
}

TEST(StoryScreen, BecomesVisibleOnlyWhenComplete) {
    // A host presents the screen only when game time moves: composing the story never waits, so no host can
    // show it half-written.
    test::Harness h;
    h.screen.textScreenVisible = true;
    const long waitsBefore = h.host.waits;
    showStoryScreen(h.game);
    EXPECT_EQ(h.host.waits, waitsBefore);
    EXPECT_TRUE(h.screen.textScreenVisible);
}

TEST(SpecialRoom, MessageRowsFitTheScreenWithoutWrapping) {
    test::Harness h;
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
    test::Harness h;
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
