// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the seven sprites as the player sees them, and what start-up leaves behind.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "support/game_harness.hpp"

namespace vorlane {
namespace {

// A sprite as rows of "." for colour 0 and digits for the others.
std::vector<std::string> spriteRows(const SpriteBlock& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.height; ++y) {
        std::string row;
        for (int x = 0; x < b.width; ++x) row += b.at(x, y) == 0 ? '.' : static_cast<char>('0' + b.at(x, y));
        rows.push_back(row);
    }
    return rows;
}

struct SpriteCase {
    const char* name;
    const SpriteBlock Sprites::*sprite;
    std::vector<std::string> rows;
};

void PrintTo(const SpriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteRows : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteRows, MatchPixelForPixel) {
    test::GameHarness h;
    EXPECT_EQ(spriteRows(h.game.sprites.*GetParam().sprite), GetParam().rows);
}

const SpriteCase spriteCases[] = {
    {"manSprite",
     &Sprites::manSprite,
     {"..333..", ".33333.", ".33333.", "..333..", "...3...", "3333333", "..333..", "..333..", "..333..",
      "..333..", "..3.3..", ".3...3."}},
    {"robotSprite",
     &Sprites::robotSprite,
     {".......", ".......", ".33333.", ".33333.", "...3...", "3333333", ".32223.", ".32223.", ".33333.",
      "..333..", "..3.3..", ".33.33."}},
    {"keySprite",
     &Sprites::keySprite,
     {".......", ".......", "...1...", "..1.1..", ".1...1.", "..1.1..", "...1...", "...1...", "...111.",
      "...1...", "...111.", "...1..."}},
    {"flatManSprite",
     &Sprites::flatManSprite,
     {".........", ".........", ".........", ".........", ".........", ".........", ".........", "...333...",
      "3.3.3.3.3", ".3333333.", "...3.3...", ".33...33."}},
    {"inverseManSprite",
     &Sprites::inverseManSprite,
     {"33...33", "3.....3", "3.....3", "33...33", "333.333", ".......", "33...33", "33...33", "33...33",
      "33...33", "33.3.33", "3.333.3"}},
    {"moverSprite", &Sprites::moverSprite, {"333333333333333", "3.............3"}},
    {"dimManSprite",
     &Sprites::dimManSprite,
     {"..111....", ".11111...", ".11111...", "..111....", "...1.....", "1111111..", "..111....", "..111....",
      "..111....", "..111....", "..1.1....", ".1...1..."}},
};

INSTANTIATE_TEST_SUITE_P(StartUp, SpriteRows, ::testing::ValuesIn(spriteCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(StartUp, KeyFootAndRobotChestAreWhatTheKeyTestAndContactRelyOn) {
    test::GameHarness h;
    const Sprites& sp = h.game.sprites;
    // The key pickup looks for colour 1 at offset 3 and colour 0 at offset 4 of the bottom row.
    EXPECT_EQ(sp.keySprite.at(3, 11), 1);
    EXPECT_EQ(sp.keySprite.at(4, 11), 0);
    int chest = 0;
    for (int c : sp.robotSprite.pixels) chest += c == 2;
    EXPECT_EQ(chest, 6);
}

TEST(StartUp, InverseManIsTheManWithEveryColourTurned) {
    test::GameHarness h;
    const Sprites& sp = h.game.sprites;
    ASSERT_EQ(sp.inverseManSprite.pixels.size(), sp.manSprite.pixels.size());
    for (std::size_t i = 0; i < sp.manSprite.pixels.size(); ++i)
        EXPECT_EQ(sp.inverseManSprite.pixels[i], 3 - sp.manSprite.pixels[i]);
}

TEST(StartUp, DimMansBlankColumnsLeaveTheScreenAlone) {
    test::GameHarness h;
    Screen& s = h.screen;
    drawLine(s, 0, 50, 20, 50, 3);
    stampBlock(s, 0, 39, h.game.sprites.dimManSprite);
    // The man's feet are on row 50 at columns 1 and 5; columns 7 and 8 are the blank ones.
    EXPECT_EQ(pixelColour(s, 7, 50), 3);
    EXPECT_EQ(pixelColour(s, 8, 50), 3);
    EXPECT_EQ(pixelColour(s, 1, 50), 3 ^ 1);
}

TEST(StartUp, SpareManIconStaysAText) {
    test::GameHarness h;
    EXPECT_EQ(h.game.sprites.spareManIcon, "C3;G1;R2;D1;L2;R1;D2;L2;R4;L2;D3;G1;E1;F1");
}

// A player at the keyboard who answers every wait for a key at once.
struct KeyPressingHost : test::TestHost {
    void poll(Game& g) override {
        if (g.input.keys.count == 0) g.input.keys.push(Key::character(' '));
    }
};

// "Press any key to Continue..." waits for a key pressed after it shows: one typed while the story screen was
// showing is dropped.
TEST(StartUp, KeysTypedBeforeThePromptAreDropped) {
    struct PromptHost : test::TestHost {
        int keysPressed = 0;
        void poll(Game& g) override {
            if (g.screen.textCells[24 * textScreenColumns + 25] != 'P' || g.input.keys.count != 0) return;
            g.input.keys.push(Key::character(' '));
            ++keysPressed;
        }
    } host;
    Game g{host};
    g.input.keys.push(Key::character('q'));  // typed while the story screen was showing
    EXPECT_EQ(startUp(g), Stage::ShowTitle);
    EXPECT_EQ(host.keysPressed, 1) << "the key that ended the prompt was the one typed after it";
    EXPECT_EQ(g.input.keys.count, 0);
}

TEST(StartUp, LeavesTheCursorOnRoomOnesFloorFlagAndHandsOverToTheTitle) {
    KeyPressingHost host;
    Game g{host};
    const Stage next = startUp(g);
    EXPECT_EQ(next, Stage::ShowTitle);
    EXPECT_EQ(g.cursor.index, 163u);
    EXPECT_EQ(levelData()[g.cursor.index].number, 1);
    EXPECT_EQ(g.tables.roomName[0], "Station # 1");
    EXPECT_EQ(g.state.soundOn, 1);
    EXPECT_EQ(g.state.keyboardControl, 0);
    EXPECT_EQ(g.state.moverX1, 86);
    EXPECT_EQ(g.state.moverX2, 136);
    EXPECT_EQ(g.state.moverX3, 114);
    // The high-score prompt stands on the finished story screen, so the story came first.
    auto textRow = [&g](int row) {
        return std::string(&g.screen.textCells[static_cast<std::size_t>((row - 1) * textScreenColumns)], 80);
    };
    EXPECT_EQ(textRow(1).substr(33, 14),
              "\xB4"
              "clankwrecker\xC3");
    EXPECT_EQ(textRow(25).substr(25, 28), "Press any key to Continue...");
    // The graphics screen is left cleared for the title, and nothing has been played yet.
    EXPECT_EQ(g.sound.queueCount, 0);
    EXPECT_EQ(g.screen.mode, ScreenMode::Graphics);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) ASSERT_EQ(g.screen.pixel(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace vorlane
