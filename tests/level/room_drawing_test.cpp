// SPDX-License-Identifier: GPL-3.0-or-later
// Room drawing and set-up: the map the play code reads, the status line, and what every (re)start places.
#include <gtest/gtest.h>

#include <string>

#include "play/stages.hpp"
#include "support/play_harness.hpp"

namespace vorlane {
namespace {

// The bare room with its status line, as showRoom leaves it before anything is stamped.
struct BareRoom : ::testing::Test {
    test::PlayHarness h;
    void draw(int room) {
        h.state.room = room;
        rewindLayouts(h.game.cursor);
        if (room >= 2 && room <= 5) skipLayoutBlocks(h.game.cursor, room - 1);
        drawRoom(h.game);
    }
    int px(int x, int y) const { return h.pixel(x, y); }
};

TEST_F(BareRoom, LadderHasRailsRungsAndGrabLine) {
    draw(1);
    // Room 1's ladder 69, 41, 72: eleven rung steps, rails from row 41 down to row 74.
    for (int y = 41; y <= 74; ++y) {
        EXPECT_EQ(px(69, y), 1) << "left rail at row " << y;
        EXPECT_EQ(px(75, y), 1) << "right rail at row " << y;
        const bool rung = (y - 41) % 3 == 0 || y == 72;
        EXPECT_EQ(px(72, y), rung ? 1 : 0) << "middle of the ladder at row " << y;
    }
    EXPECT_EQ(px(69, 75), 0);
    // The ladder hangs from the platform at row 40 and overdraws its lower row.
    EXPECT_EQ(px(72, 40), 3);
    EXPECT_EQ(px(70, 41), 1);
    EXPECT_EQ(px(68, 41), 3);
}

TEST_F(BareRoom, PlatformsAreTwoRowsWithAShorterLowerRow) {
    draw(1);
    // Platform 54, 85, 91 of room 1.
    EXPECT_EQ(px(53, 85), 0);
    EXPECT_EQ(px(54, 85), 3);
    EXPECT_EQ(px(91, 85), 3);
    EXPECT_EQ(px(92, 85), 0);
    EXPECT_EQ(px(54, 86), 0);
    EXPECT_EQ(px(55, 86), 3);
    EXPECT_EQ(px(90, 86), 3);
    EXPECT_EQ(px(91, 86), 0);
    EXPECT_EQ(px(70, 87), 0);
}

TEST_F(BareRoom, StraightSlideIsThreeVerticalStrandsWithCaps) {
    draw(2);
    // Slide 211, 126, 43, 0 of room 2, drawn over the lower row of the platform it starts from.
    for (int y = 126; y <= 169; ++y) {
        for (int x : {211, 213, 215}) EXPECT_EQ(px(x, y), 2) << "strand at " << x << "," << y;
        if (y > 126 && y < 169) {
            for (int x : {210, 212, 214, 216})
                EXPECT_EQ(px(x, y), 0) << "between strands at " << x << "," << y;
        }
    }
    for (int x = 211; x <= 215; ++x) {
        EXPECT_EQ(px(x, 126), 2) << "top cap";
        EXPECT_EQ(px(x, 169), 2) << "bottom cap";
    }
    EXPECT_EQ(px(211, 170), 0);
}

TEST_F(BareRoom, SlopingSlidesRunDownToTheirSide) {
    draw(2);
    // 185, 59, 29, -1 ends 29 to the left; 102, 60, 28, 1 ends 28 to the right.
    for (int k : {0, 2, 4}) {
        EXPECT_EQ(px(185 + k, 59), 2);
        EXPECT_EQ(px(156 + k, 88), 2);
        EXPECT_EQ(px(130 + k, 88), 2);
    }
    for (int x = 156; x <= 160; ++x) EXPECT_EQ(px(x, 88), 2) << "bottom cap of the left-running slide";
    for (int x = 130; x <= 134; ++x) EXPECT_EQ(px(x, 88), 2) << "bottom cap of the right-running slide";
}

TEST_F(BareRoom, FloorLineOnlyInRoomsWithAFloor) {
    for (int room = 1; room <= 5; ++room) {
        clearScreen(h.screen);
        draw(room);
        int floor = 0;
        for (int x = 0; x < screenWidth; ++x) floor += px(x, 191) == 3;
        if (room <= 3) {
            EXPECT_EQ(floor, screenWidth) << "room " << room << " has a floor across the screen";
        } else {
            EXPECT_EQ(px(100, 191), 0) << "room " << room << " is open at the bottom";
        }
    }
}

TEST_F(BareRoom, ElevatorShaftsComeBeforeThePlatformsOfRoom3) {
    draw(3);
    EXPECT_EQ(px(52, 120), 2);
    EXPECT_EQ(px(68, 189), 2);
    EXPECT_EQ(px(60, 120), 0);
    EXPECT_EQ(px(160, 50), 2);
    EXPECT_EQ(px(252, 100), 2);
    // Platform 166, 151, 254 crosses the right shaft's left side and overdraws it.
    EXPECT_EQ(px(252, 151), 3);
}

TEST_F(BareRoom, MoversAndRampOfRoom5) {
    draw(5);
    const struct { int x, y; } movers[] = {{86, 23}, {136, 96}, {114, 185}};
    for (const auto& m : movers) {
        for (int dx = 0; dx < 15; ++dx) EXPECT_EQ(px(m.x + dx, m.y), 3) << "mover at " << m.x;
        EXPECT_EQ(px(m.x, m.y + 1), 3);
        EXPECT_EQ(px(m.x + 7, m.y + 1), 0);
        EXPECT_EQ(px(m.x + 14, m.y + 1), 3);
    }
    for (int y : {81, 82}) EXPECT_EQ(px(157, y), 3);
    for (int y : {74, 75}) EXPECT_EQ(px(203, y), 3);
}

TEST_F(BareRoom, SpecialRoomReadsNoLayoutBlock) {
    rewindLayouts(h.game.cursor);
    skipLayoutBlocks(h.game.cursor, 1);
    const std::size_t onRoom2 = h.game.cursor.index;
    h.state.room = 6;
    drawRoom(h.game);
    EXPECT_EQ(h.game.cursor.index, onRoom2);
    EXPECT_EQ(px(51, 191), 0);
    EXPECT_EQ(px(50, 191), 3);
}

struct IconCase {
    int men;
    int icons;
};

class SpareMen : public ::testing::TestWithParam<IconCase> {};

TEST_P(SpareMen, OneIconForEachManBeyondTheOneInPlayUpToThree) {
    test::PlayHarness h;
    h.state.men = GetParam().men;
    h.showRoom(1);
    // The icon area, text columns 22 to 25 of row 25: icons stand at x 182, 188 and 194, each spanning two
    // pixels either side; the rest of the area stays blank.
    const char* icon[] = {"..3..", ".333.", ".333.", "..3..", "33333", "..3..", "..3..", "..3.."};
    std::string area, expected;
    for (int y = 192; y < 200; ++y) {
        for (int x = 168; x < 200; ++x) {
            area += static_cast<char>('0' + h.pixel(x, y));
            const int slot = (x - 180) / 6, dx = (x - 180) % 6;
            const bool inIcon = x >= 180 && slot < GetParam().icons && dx < 5;
            expected += inIcon && icon[y - 192][dx] == '3' ? '3' : '0';
        }
        area += '\n';
        expected += '\n';
    }
    EXPECT_EQ(area, expected);
}

INSTANTIATE_TEST_SUITE_P(Room, SpareMen,
                         ::testing::Values(IconCase{1, 0}, IconCase{2, 1}, IconCase{4, 3}, IconCase{5, 3}),
                         [](const auto& c) { return "men" + std::to_string(c.param.men); });

TEST(Room, StatusLineShowsNameAndScore) {
    test::PlayHarness h;
    h.state.score = 1250;
    h.showRoom(4);
    EXPECT_EQ(h.row(25), "The Invisible Ladders    Score- 1250    ");
    EXPECT_EQ(h.screen.cursorRow, 1);
    EXPECT_EQ(h.screen.cursorColumn, 1);
}

TEST(Room, RestartAfterALostManPutsEverythingBackOnTheStandingRoom) {
    test::PlayHarness fresh;
    fresh.state.men = 2;
    fresh.showRoom(3);

    // A game in room 3 with three men: the keys are taken, the robots and player have moved, then a man is
    // lost and the clean-up removes what still shows.
    test::PlayHarness h;
    h.state.men = 3;
    h.showRoom(3);
    const LevelTables& t = h.game.tables;
    for (int k = 0; k < t.roomKeyCount[2]; ++k)
        stampBlock(h.screen, t.keyX[2][static_cast<std::size_t>(k)], t.keyY[2][static_cast<std::size_t>(k)],
                   h.game.sprites.keySprite);
    h.placeRobot(0, 100, 55);
    h.placePlayer(200, 139);
    for (std::size_t r = 0; r < 3; ++r)
        stampBlock(h.screen, h.state.robotX[r], h.state.robotY[r], h.game.sprites.robotSprite);
    stampBlock(h.screen, h.state.playerX, h.state.playerY, h.game.sprites.manSprite);
    h.state.men = 2;
    h.state.moveState = MoveState::Falling;
    h.state.stepX = -1;
    h.state.stepY = 1;
    h.state.keysTaken = 7;
    h.state.robotDir = {5, 1, -1};
    h.state.robotTurn = 2;
    const std::size_t cursorBefore = h.game.cursor.index;

    EXPECT_EQ(restartRoom(h.game), Stage::MainLoop);

    EXPECT_EQ(h.screen.pixels, fresh.screen.pixels)
        << "the room with its keys, robots, player and one spare man";
    EXPECT_EQ(h.row(25), fresh.row(25));
    EXPECT_EQ(h.game.cursor.index, cursorBefore) << "a restart reads no layout";
    EXPECT_EQ(h.state.keyCount, 7);
    EXPECT_EQ(h.state.keysTaken, 0);
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.stepX, 0);
    EXPECT_EQ(h.state.stepY, 0);
    EXPECT_EQ(h.state.playerX, 283);
    EXPECT_EQ(h.state.playerY, 178);
    EXPECT_EQ(h.state.robotX[0], 94);
    EXPECT_EQ(h.state.robotY[2], 139);
    EXPECT_EQ(h.state.robotDir, (std::array<float, 3>{1, -1, 1}));
    EXPECT_EQ(h.state.robotTurn, 0);
}

TEST(Room, EverySpriteIsStampedExactlyOnce) {
    // Stamping keys, robots and player once more at their places leaves the bare room.
    for (int room = 1; room <= 6; ++room) {
        test::PlayHarness h;
        h.state.men = 1;
        h.showRoom(room);
        const LevelTables& t = h.game.tables;
        const auto r = static_cast<std::size_t>(room - 1);
        for (int k = 0; k < t.roomKeyCount[r]; ++k)
            stampBlock(h.screen, t.keyX[r][static_cast<std::size_t>(k)],
                       t.keyY[r][static_cast<std::size_t>(k)], h.game.sprites.keySprite);
        for (std::size_t k = 0; k < 3; ++k)
            stampBlock(h.screen, h.state.robotX[k], h.state.robotY[k], h.game.sprites.robotSprite);
        stampBlock(h.screen, h.state.playerX, h.state.playerY, h.game.sprites.manSprite);

        test::PlayHarness bare;
        bare.state.room = room;
        rewindLayouts(bare.game.cursor);
        if (room >= 2 && room <= 5) skipLayoutBlocks(bare.game.cursor, room - 1);
        drawRoom(bare.game);
        printStatusLine(bare.game);
        EXPECT_EQ(h.screen.pixels, bare.screen.pixels) << "room " << room;
    }
}

TEST(Room, ShowRoomDrawsAndHandsOverToTheRestart) {
    test::PlayHarness h;
    h.state.room = 2;
    rewindLayouts(h.game.cursor);
    skipLayoutBlocks(h.game.cursor, 1);
    EXPECT_EQ(showRoom(h.game), Stage::RestartRoom);
    EXPECT_EQ(h.row(25).substr(0, 10), "The Slides");
    // Nothing is stamped before the restart: the player's start place is empty.
    EXPECT_EQ(h.pixel(213 + 3, 179), 0);
    EXPECT_EQ(readNumber(h.game.cursor), 1) << "the cursor now stands on room 3's floor flag";
}

}  // namespace
}  // namespace vorlane
