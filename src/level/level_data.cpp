// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in level data and its read cursor. The items stand one record to a line in the order the game
// reads them: the seven drawing-command texts, the start positions, room names, key counts and key positions,
// then the layout blocks of rooms 1 to 5.
#include "level/level_data.hpp"

#include <iterator>

namespace vorlane {

namespace {

// clang-format off
constexpr LevelItem items[] = {
    // Drawing-command texts: man, robot, key, flattened man, mover, dim man, spare-man icon.
    "C0;D11;R1;C3;E2;F2;H2;L1;R2;U1;L2;U1;R2;U1;L2;H1;L1;R6;L3;U1;H1;R2;E1;L4;U1;R4;H1;L2",
    "C0;D11;R1;C3;R1;U2;R2;D2;R1;L1;U3;R1;L4;U3;L1;R6;L1;D2;U2;L2;U1;H1;R2;L3;U1;R4;D1;L2;D3;C2;R1;L2;D1;R2",
    "C0;D11;R3;C1;U1;R2;L2;U2;R2;L2;U2;H2;E2;F2;G2",
    "C0;D11;R4;U2;C3;G2;L1;R1;E2;F2;R1;L1;H2;L2;R5;L6;H1;F1;R6;E1;G1;H2;L1;D1;U1;L1;G1",
    "C3;D1;U1;R14;D1",
    "C0;D11;R1;C1;E2;F2;H2;L1;R2;U1;L2;U1;R2;U1;L2;H1;L1;R6;L3;U1;H1;R2;E1;L4;U1;R4;H1;L2",
    "C3;G1;R2;D1;L2;R1;D2;L2;R4;L2;D3;G1;E1;F1",

    // Player start x, y: rooms 1 to 6.
    45, 179,
    213, 179,
    283, 178,
    245, 178,
    25, 170,
    20, 179,

    // Robot start x, y: rooms 1 to 6, robots 1 to 3.
    150, 118,  230, 73,  80, 28,
    132, 114,  65, 16,  255, 46,
    94, 55,  120, 97,  175, 139,
    183, 56,  117, 97,  125, 138,
    40, 89,  192, 49,  290, 162,
    150, 179,  250, 179,  200, 179,

    // Room names.
    "Station # 1",
    "The Slides",
    "The Elevators",
    "The Invisible Ladders",
    "The Movers",
    "The Special room!",

    // Key counts.
    4, 5, 7, 8, 4, 20,

    // Key x, y: room 1.
    40, 28,
    256, 28,
    226, 118,
    44, 118,
    // Room 2.
    144, 78,
    108, 16,
    34, 47,
    256, 80,
    204, 113,
    // Room 3.
    312, 113,
    302, 84,
    190, 97,
    118, 97,
    14, 139,
    18, 90,
    56, 29,
    // Room 4.
    86, 176,
    272, 151,
    244, 97,
    14, 97,
    24, 47,
    300, 56,
    268, 18,
    100, 18,
    // Room 5.
    200, 151,
    310, 175,
    276, 22,
    50, 49,
    // Room 6: two rows of ten, floor then platform at each x.
    102, 179,  102, 128,
    112, 179,  112, 128,
    122, 179,  122, 128,
    132, 179,  132, 128,
    142, 179,  142, 128,
    152, 179,  152, 128,
    162, 179,  162, 128,
    172, 179,  172, 128,
    182, 179,  182, 128,
    192, 179,  192, 128,

    // Layout blocks: floor flag, then sections of platforms (x1, y, x2), ladders (x, yTop, yGrab) and slides
    // (x, y, length, direction), each closed by 999, and "E" to end the block.
    // Room 1
    1,  // floor flag
    "P",
    30, 40, 108,
    126, 40, 140,
    158, 40, 177,
    193, 40, 213,
    229, 40, 280,
    54, 85, 91,
    108, 85, 125,
    140, 85, 158,
    173, 85, 194,
    210, 85, 280,
    31, 130, 97,
    114, 130, 203,
    221, 130, 249,
    62, 172, 83,
    98, 172, 150,
    150, 180, 167,
    165, 186, 185,
    999,
    "L",
    69, 41, 72,
    241, 86, 117,
    69, 131, 159,
    999,
    "E",
    // Room 2
    1,  // floor flag
    "P",
    31, 28, 119,
    168, 28, 262,
    240, 58, 296,
    0, 59, 49,
    80, 59, 119,
    170, 58, 210,
    254, 92, 270,
    130, 90, 160,
    2, 126, 50,
    62, 126, 81,
    96, 126, 111,
    129, 126, 163,
    179, 125, 196,
    203, 125, 225,
    240, 125, 294,
    208, 171, 218,
    129, 155, 163,
    96, 155, 113,
    999,
    "L",
    39, 29, 46,
    87, 29, 46,
    195, 29, 45,
    243, 29, 45,
    285, 59, 112,
    7, 60, 113,
    101, 127, 142,
    183, 126, 178,
    999,
    "S",
    211, 126, 43, 0,
    261, 126, 64, 0,
    261, 59, 31, 0,
    185, 59, 29, -1,
    102, 60, 28, 1,
    31, 60, 64, 0,
    30, 127, 62, 1,
    101, 156, 33, 0,
    143, 127, 26, 0,
    143, 91, 33, 0,
    999,
    "E",
    // Room 3
    1,  // floor flag
    "P",
    2, 41, 45,
    35, 67, 54,
    52, 41, 68,
    66, 67, 154,
    166, 67, 254,
    266, 67, 279,
    297, 67, 319,
    302, 96, 319,
    303, 125, 319,
    297, 151, 319,
    12, 151, 25,
    41, 151, 54,
    66, 151, 154,
    166, 151, 254,
    266, 151, 279,
    266, 109, 279,
    223, 109, 254,
    166, 109, 210,
    114, 109, 154,
    66, 109, 101,
    15, 102, 25,
    0, 190, 319,
    2, 94, 15,
    999,
    "L",
    37, 42, 54,
    5, 42, 81,
    309, 68, 83,
    305, 126, 138,
    999,
    "E",
    // Room 4
    0,  // floor flag
    "P",
    0, 30, 38,
    52, 30, 66,
    81, 30, 178,
    198, 30, 297,
    0, 59, 37,
    63, 64, 79,
    108, 68, 265,
    289, 68, 319,
    9, 109, 35,
    50, 109, 220,
    240, 109, 251,
    270, 109, 304,
    272, 141, 298,
    308, 141, 319,
    272, 163, 283,
    159, 190, 319,
    10, 150, 180,
    0, 188, 7,
    19, 188, 54,
    65, 188, 74,
    85, 188, 94,
    999,
    "L",
    7, 31, 46,
    141, 31, 55,
    231, 31, 55,
    141, 69, 96,
    95, 110, 137,
    31, 151, 175,
    165, 151, 177,
    207, 110, 177,
    285, 110, 128,
    999,
    "E",
    // Room 5
    0,  // floor flag
    "P",
    65, 23, 82,
    174, 24, 190,
    272, 34, 302,
    278, 56, 319,
    253, 61, 264,
    227, 61, 240,
    174, 61, 210,
    9, 61, 80,
    8, 101, 80,
    64, 139, 80,
    42, 139, 51,
    8, 139, 23,
    5, 182, 35,
    124, 171, 141,
    156, 171, 176,
    197, 163, 220,
    163, 133, 178,
    196, 133, 207,
    207, 125, 217,
    216, 105, 225,
    237, 105, 246,
    237, 184, 251,
    203, 74, 216,
    142, 81, 157,
    283, 96, 297,
    305, 96, 319,
    306, 151, 319,
    293, 160, 305,
    270, 174, 296,
    293, 187, 319,
    999,
    "L",
    311, 97, 138,
    291, 35, 43,
    239, 106, 171,
    213, 164, 172,
    169, 134, 158,
    179, 25, 48,
    71, 24, 48,
    69, 102, 126,
    21, 62, 88,
    13, 140, 169,
    999,
    "E",

};
// clang-format on

}  // namespace

std::span<const LevelItem> levelData() {
    return items;
}

int readNumber(LevelCursor& cursor) {
    const auto data = levelData();
    if (cursor.index >= data.size()) return 0;
    const LevelItem& item = data[cursor.index++];
    return item.isText ? 0 : item.number;
}

std::string readText(LevelCursor& cursor) {
    const auto data = levelData();
    if (cursor.index >= data.size()) return "";
    return data[cursor.index++].asText();
}

void loadLevelTables(LevelCursor& cursor, LevelTables& tables) {
    for (std::size_t room = 0; room < 6; ++room) {
        tables.startX[room] = static_cast<float>(readNumber(cursor));
        tables.startY[room] = static_cast<float>(readNumber(cursor));
    }
    for (std::size_t room = 0; room < 6; ++room)
        for (std::size_t robot = 0; robot < 3; ++robot) {
            tables.robotStartX[room][robot] = static_cast<float>(readNumber(cursor));
            tables.robotStartY[room][robot] = static_cast<float>(readNumber(cursor));
        }
    for (std::size_t room = 0; room < 6; ++room) tables.roomName[room] = readText(cursor);
    for (std::size_t room = 0; room < 6; ++room) tables.roomKeyCount[room] = readNumber(cursor);
    for (std::size_t room = 0; room < 6; ++room)
        for (int key = 0; key < tables.roomKeyCount[room]; ++key) {
            // More keys than a room has room for would be read and dropped, keeping the cursor in step.
            const float x = static_cast<float>(readNumber(cursor));
            const float y = static_cast<float>(readNumber(cursor));
            if (key < 20) {
                tables.keyX[room][static_cast<std::size_t>(key)] = x;
                tables.keyY[room][static_cast<std::size_t>(key)] = y;
            }
        }
}

void rewindLayouts(LevelCursor& cursor) {
    cursor.index = firstLayoutIndex;
}

void skipLayoutBlocks(LevelCursor& cursor, int count) {
    const auto data = levelData();
    while (count > 0 && cursor.index < data.size())
        if (readText(cursor) == "E") --count;
}

void readLayoutBlock(LevelCursor& cursor, const std::function<void(int floorFlag)>& floor,
                     const std::function<void(const LayoutRecord&)>& record) {
    const auto data = levelData();
    floor(readNumber(cursor));
    for (;;) {
        const std::string letter = readText(cursor);
        LayoutRecord r;
        if (letter == "P")
            r.kind = LayoutKind::Platform;
        else if (letter == "L")
            r.kind = LayoutKind::Ladder;
        else if (letter == "S")
            r.kind = LayoutKind::Slide;
        else
            return;  // "E", or any other text: the block has ended
        const int fields = r.kind == LayoutKind::Slide ? 4 : 3;
        // Records until 999 stands in a record's first field; 999 anywhere else is an ordinary value.
        while (cursor.index < data.size()) {
            const int first = readNumber(cursor);
            if (first == 999) break;
            r.field = {first, 0, 0, 0};
            for (int f = 1; f < fields; ++f) r.field[static_cast<std::size_t>(f)] = readNumber(cursor);
            record(r);
        }
    }
}

}  // namespace vorlane
