// The game's one random sequence: the same numbers in every run and every game, from the seed 5.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vorlane {
namespace {

TEST(Random, FirstValuesFollowTheGeneratorFromSeedFive) {
    Random r;
    EXPECT_EQ(randomUnit(r), 2814644 / 16777216.0f);  // (5 x 214013 + 1744579) mod 2^24
    EXPECT_EQ(randomUnit(r), 2987687 / 16777216.0f);
    EXPECT_EQ(randomUnit(r), 9123534 / 16777216.0f);
    // Further on, the products overflow 32 bits: the sequence must still be taken mod 2^24 exactly.
    std::uint64_t x = 9123534;
    for (int i = 0; i < 10000; ++i) {
        x = (x * 214013 + 1744579) % 16777216;
        const float u = randomUnit(r);
        ASSERT_EQ(u, static_cast<float>(x) / 16777216.0f) << "draw " << i + 4;
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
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
