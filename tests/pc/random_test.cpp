// SPDX-License-Identifier: GPL-3.0-or-later
// The game's one random sequence: the same numbers in every run and every game, from the seed 5.
#include "pc/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace vorlane {
namespace {

// Values of the sequence near and far, with the generator's numbers written out: the far ones come only from
// a sequence taken mod 2^24 exactly, however large the products grow.
TEST(Random, NearAndFarValuesOfTheSequenceFromSeedFive) {
    struct Draw {
        long number;              // counted from 1
        std::uint32_t numerator;  // of the value numerator / 2^24
    };
    const Draw draws[] = {
        {1, 2814644},       {2, 2987687},        {3, 9123534},  {1000, 5451085},
        {100000, 15009317}, {1000000, 12717381}, {16777216, 5},  // a whole period: back to the seed
        {16777217, 2814644}};
    Random r;
    long drawn = 0;
    float lowest = 1, highest = 0;
    for (const Draw& d : draws) {
        float u = 0;
        while (drawn < d.number) {
            u = randomUnit(r);
            ++drawn;
            lowest = std::min(lowest, u);
            highest = std::max(highest, u);
        }
        EXPECT_EQ(u, static_cast<float>(d.numerator) / 16777216.0f) << "draw " << d.number;
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highest, 1.0f);
}

TEST(Random, EveryGeneratorStartsAlike) {
    Random a, b;
    for (int i = 0; i < 5; ++i) randomUnit(a);
    Random c;
    EXPECT_EQ(randomUnit(c), 2814644 / 16777216.0f) << "one generator's draws do not move another's";
    for (int i = 0; i < 5; ++i) randomUnit(b);
    EXPECT_EQ(randomUnit(a), randomUnit(b));
}

}  // namespace
}  // namespace vorlane
