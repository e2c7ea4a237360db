// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in level data: one ordered sequence of items (sprite texts, start positions, room names, keys and
// the five room layout blocks), read only through its cursor.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace vorlane {

struct LevelItem {
    constexpr LevelItem(int value) : number(value) {}
    constexpr LevelItem(const char* value) : isText(true), text(value) {}

    bool isText = false;
    int number = 0;
    const char* text = nullptr;
    // A number item read as a text gives its decimal digits.
    std::string asText() const { return isText ? std::string(text) : std::to_string(number); }
};

// The whole sequence, in the order the game reads it.
std::span<const LevelItem> levelData();

// The items before the first layout block: 7 drawing-command texts, 12 player starts, 36 robot starts, 6 room
// names, 6 key counts and 96 key positions.
constexpr std::size_t firstLayoutIndex = 163;

struct LevelCursor {
    std::size_t index = 0;
};

// Each read takes the item under the cursor and moves on by one. A number read as a text gives its digits.
// Past the last item nothing is taken: a number reads 0 and a text reads empty.
int readNumber(LevelCursor& cursor);
std::string readText(LevelCursor& cursor);

// Rooms 1..6 are indexed 0..5; robots 1..3 are 0..2; keys 1..20 are 0..19.
struct LevelTables {
    std::array<float, 6> startX{}, startY{};
    std::array<std::array<float, 3>, 6> robotStartX{}, robotStartY{};
    std::array<std::string, 6> roomName;
    std::array<int, 6> roomKeyCount{};
    std::array<std::array<float, 20>, 6> keyX{}, keyY{};
};

// Reads groups 2 to 6 (start positions to key positions); the cursor then stands on room 1's floor flag.
void loadLevelTables(LevelCursor& cursor, LevelTables& tables);
// Puts the cursor on the floor flag of the room 1 block.
void rewindLayouts(LevelCursor& cursor);
// Reads items as texts until `count` of them were "E".
void skipLayoutBlocks(LevelCursor& cursor, int count);

// Room 5's three movers: where each one's left end starts, and the row of its top. They come back here at
// every entry into a room and after a man is lost in room 5.
struct MoverPlace {
    float startX;
    int row;
};
constexpr std::array<MoverPlace, 3> moverPlaces{{{86, 23}, {136, 96}, {114, 185}}};

enum class LayoutKind { Platform, Ladder, Slide };
struct LayoutRecord {
    LayoutKind kind = LayoutKind::Platform;
    std::array<int, 4> field{};  // x1, y, x2 | x, yTop, yGrab | x, y, length, direction
};
// Reads one block from the cursor: the floor flag first, then each record in stored order.
void readLayoutBlock(LevelCursor& cursor, const std::function<void(int floorFlag)>& floor,
                     const std::function<void(const LayoutRecord&)>& record);

}  // namespace vorlane
