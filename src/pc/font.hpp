// SPDX-License-Identifier: GPL-3.0-or-later
// The game's own 8 x 8 character shapes, in the look of code page 437.
#pragma once

#include <array>
#include <cstdint>

namespace vorlane {

// Eight rows, top first; bit 7 is the leftmost pixel. Characters without a shape of their own are blank.
const std::array<std::uint8_t, 8>& glyph(unsigned char c);

}  // namespace vorlane
