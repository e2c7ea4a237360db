// SPDX-License-Identifier: GPL-3.0-or-later
// The level data and its cursor: where each read leaves it, and the layout blocks as the rooms receive them.
#include <gtest/gtest.h>

#include <vector>

#include "play/stages.hpp"
#include "support/game_harness.hpp"

namespace vorlane {
namespace {

struct Block {
    int floorFlag = -1;
    std::vector<LayoutRecord> records;
    int count(LayoutKind k) const {
        int n = 0;
        for (const auto& r : records) n += r.kind == k;
        return n;
    }
};

Block readBlock(LevelCursor& c) {
    Block b;
    readLayoutBlock(
        c, [&b](int f) { b.floorFlag = f; }, [&b](const LayoutRecord& r) { b.records.push_back(r); });
    return b;
}

TEST(LevelData, OneHundredSixtyThreeItemsComeBeforeTheFirstLayoutBlock) {
    const auto data = levelData();
    int texts = 0;
    for (std::size_t i = 0; i < firstLayoutIndex; ++i) texts += data[i].isText;
    EXPECT_EQ(texts, 7 + 6);  // the drawing-command texts and the room names
    EXPECT_FALSE(data[firstLayoutIndex].isText);
    EXPECT_EQ(data[firstLayoutIndex].number, 1);  // room 1 has a floor
    EXPECT_STREQ(data.back().text, "E");          // nothing follows the last block
}

TEST(LevelData, TablesHoldEveryRoomsStartsNamesAndKeys) {
    test::GameHarness h;
    const LevelTables& t = h.game.tables;
    EXPECT_EQ(h.game.cursor.index, firstLayoutIndex);

    EXPECT_EQ(t.startX[0], 45);
    EXPECT_EQ(t.startY[4], 170);
    EXPECT_EQ(t.startX[5], 20);
    EXPECT_EQ(t.robotStartX[0][1], 230);
    EXPECT_EQ(t.robotStartY[0][1], 73);
    EXPECT_EQ(t.robotStartX[4][2], 290);
    EXPECT_EQ(t.robotStartY[5][2], 179);

    const char* names[] = {"Station # 1",           "The Slides", "The Elevators",
                           "The Invisible Ladders", "The Movers", "The Special room!"};
    const int keys[] = {4, 5, 7, 8, 4, 20};
    for (int room = 0; room < 6; ++room) {
        EXPECT_EQ(t.roomName[room], names[room]);
        EXPECT_EQ(t.roomKeyCount[room], keys[room]);
    }
    // The last key of each room, which only comes out right if every count before it was followed.
    EXPECT_EQ(t.keyX[0][3], 44);
    EXPECT_EQ(t.keyY[1][4], 113);
    EXPECT_EQ(t.keyX[2][6], 56);
    EXPECT_EQ(t.keyY[3][7], 18);
    EXPECT_EQ(t.keyX[4][3], 50);
    // The special room's keys alternate floor and platform, x stepping by 10.
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(t.keyX[5][k], 102 + 10 * (k / 2)) << "key " << k + 1;
        EXPECT_EQ(t.keyY[5][k], k % 2 == 0 ? 179 : 128) << "key " << k + 1;
    }
}

TEST(LevelData, EachPositionStandsOnSomething) {
    // Every start and key position has its feet on a surface of its room: the row below the feet is colour 3.
    test::GameHarness h;
    const LevelTables& t = h.game.tables;
    for (int room = 1; room <= 6; ++room) {
        clearScreen(h.screen);
        h.state.room = room;
        rewindLayouts(h.game.cursor);
        if (room >= 2 && room <= 5) skipLayoutBlocks(h.game.cursor, room - 1);
        drawRoom(h.game);
        const auto r = static_cast<std::size_t>(room - 1);
        auto standing = [&](float x, float y) {
            for (int dx = 0; dx < 7; ++dx)
                if (h.pixel(toPixel(x) + dx, toPixel(y) + 12) == 3) return true;
            return false;
        };
        EXPECT_TRUE(standing(t.startX[r], t.startY[r])) << "player start of room " << room;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(standing(t.robotStartX[r][k], t.robotStartY[r][k]))
                << "robot " << k + 1 << " of room " << room;
        for (int k = 0; k < t.roomKeyCount[r]; ++k)
            EXPECT_TRUE(
                standing(t.keyX[r][static_cast<std::size_t>(k)], t.keyY[r][static_cast<std::size_t>(k)]))
                << "key " << k + 1 << " of room " << room;
    }
}

TEST(LevelData, SkippingBlocksLandsOnEachRoomsFloorFlag) {
    const int floorFlag[] = {1, 1, 1, 0, 0};
    for (int skip = 0; skip < 5; ++skip) {
        LevelCursor c;
        rewindLayouts(c);
        skipLayoutBlocks(c, skip);
        EXPECT_EQ(readNumber(c), floorFlag[skip]) << "after skipping " << skip << " blocks";
    }
    LevelCursor c;
    rewindLayouts(c);
    skipLayoutBlocks(c, 0);
    EXPECT_EQ(c.index, firstLayoutIndex);  // a count of 0 reads nothing
}

TEST(LevelData, BlocksDeliverEveryRecordInStoredOrder) {
    struct Expected {
        int floorFlag, platforms, ladders, slides;
    };
    const Expected expected[] = {{1, 17, 3, 0}, {1, 18, 8, 10}, {1, 23, 4, 0}, {0, 21, 9, 0}, {0, 30, 10, 0}};
    LevelCursor c;
    rewindLayouts(c);
    std::vector<Block> blocks;
    for (const auto& e : expected) {
        const Block b = readBlock(c);
        const int room = static_cast<int>(blocks.size()) + 1;
        EXPECT_EQ(b.floorFlag, e.floorFlag) << "room " << room;
        EXPECT_EQ(b.count(LayoutKind::Platform), e.platforms) << "room " << room;
        EXPECT_EQ(b.count(LayoutKind::Ladder), e.ladders) << "room " << room;
        EXPECT_EQ(b.count(LayoutKind::Slide), e.slides) << "room " << room;
        blocks.push_back(b);
    }
    EXPECT_EQ(c.index, levelData().size());

    // First and last record of a block, fields in order.
    const auto& room1 = blocks[0].records;
    EXPECT_EQ(room1.front().field, (std::array<int, 4>{30, 40, 108, 0}));
    EXPECT_EQ(room1.back().kind, LayoutKind::Ladder);
    EXPECT_EQ(room1.back().field, (std::array<int, 4>{69, 131, 159, 0}));
    // Room 2's slides, a direction of -1 among them, read as negative numbers.
    const auto& room2 = blocks[1].records;
    EXPECT_EQ(room2[18 + 8 + 3].field, (std::array<int, 4>{185, 59, 29, -1}));
    EXPECT_EQ(room2.back().field, (std::array<int, 4>{143, 91, 33, 0}));
    EXPECT_EQ(blocks[4].records.back().field, (std::array<int, 4>{13, 140, 169, 0}));
}

TEST(LevelData, ReadingPastTheLastItemTakesNothing) {
    LevelCursor c{levelData().size()};
    EXPECT_EQ(readNumber(c), 0);
    EXPECT_EQ(readText(c), "");
    EXPECT_EQ(c.index, levelData().size());
    skipLayoutBlocks(c, 3);  // runs out of blocks instead of running for ever
    EXPECT_EQ(readBlock(c).records.size(), 0u);
}

TEST(LevelData, NumbersReadAsTextsGiveTheirDigits) {
    LevelCursor c;
    rewindLayouts(c);
    EXPECT_EQ(readText(c), "1");
    EXPECT_EQ(readText(c), "P");
    EXPECT_EQ(readText(c), "30");
}

}  // namespace
}  // namespace vorlane
