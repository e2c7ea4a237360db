// SPDX-License-Identifier: GPL-3.0-or-later
// The pace of the game: how much game time each kind of wait takes. This is the one place that says how long
// a pass lasts; a host may map game time to the wall clock faster or slower (--speed), never change these.
#pragma once

#include <cstdint>

namespace vorlane::pace {

constexpr std::int64_t passUs = 30'000;       // the end of a main-loop pass
constexpr std::int64_t scenePassUs = 25'000;  // the end of a halftime scene pass
constexpr std::int64_t pauseStepUs = 600;     // one step of pauseSteps (n)
constexpr std::int64_t pollUs = 10'000;  // an empty poll inside a waiting loop (a key wait, the still menu)

// One clock tick of the tone generator is 1/18.2 second.
constexpr double tickUs = 1'000'000.0 / 18.2;

}  // namespace vorlane::pace
