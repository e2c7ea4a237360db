// SPDX-License-Identifier: GPL-3.0-or-later
// The game's one random sequence: a 24-bit linear congruential generator, seeded with 5 at every start.
#pragma once

#include <cstdint>

namespace vorlane {

struct Random {
    std::uint32_t x = 5;
};

// x := (x * 214013 + 1744579) mod 16777216; the result is x / 16777216.
inline float randomUnit(Random& r) {
    r.x = static_cast<std::uint32_t>((static_cast<std::uint64_t>(r.x) * 214013u + 1744579u) % 16777216u);
    return static_cast<float>(r.x) / 16777216.0f;
}

}  // namespace vorlane
