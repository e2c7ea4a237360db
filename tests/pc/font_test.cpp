// SPDX-License-Identifier: GPL-3.0-or-later
// The character shapes: every printable character has one of its own, and the banner's line pieces join up.
#include "pc/font.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vorlane {
namespace {

TEST(Font, EveryPrintableCharacterHasAShapeOfItsOwn) {
    std::map<std::array<std::uint8_t, 8>, int> seen;
    for (int c = 33; c <= 126; ++c) {
        const auto& g = glyph(static_cast<unsigned char>(c));
        EXPECT_NE(g, (std::array<std::uint8_t, 8>{})) << "'" << static_cast<char>(c) << "' is blank";
        const auto [at, fresh] = seen.emplace(g, c);
        EXPECT_TRUE(fresh) << "'" << static_cast<char>(c) << "' looks like '" << static_cast<char>(at->second)
                           << "'";
    }
    EXPECT_EQ(glyph(' '), (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(glyph(0x01), (std::array<std::uint8_t, 8>{})) << "characters without a shape print blank";
}

TEST(Font, LinePiecesMeetTheirNeighboursAtTheCellEdges) {
    // The banner " ───┤title├─── ": the horizontal line fills its row edge to edge, and each tee reaches the
    // edge on the side of the line it ends or starts, so the rule is unbroken up to the title.
    const auto& horizontal = glyph(196);
    int lineRow = -1;
    for (int r = 0; r < 8; ++r)
        if (horizontal[static_cast<std::size_t>(r)] == 0xFF) lineRow = r;
    ASSERT_GE(lineRow, 0) << "a full row in the horizontal line";
    const auto row = static_cast<std::size_t>(lineRow);
    EXPECT_TRUE(glyph(180)[row] & 0x80) << "the left tee reaches the left edge";
    EXPECT_TRUE(glyph(195)[row] & 0x01) << "the right tee reaches the right edge";
    for (unsigned char tee : {180, 195, 179}) {
        EXPECT_NE(glyph(tee)[0], 0) << int{tee} << " reaches the top";
        EXPECT_EQ(glyph(tee)[0], glyph(tee)[7]) << int{tee} << " runs straight through";
    }
}

}  // namespace
}  // namespace vorlane
