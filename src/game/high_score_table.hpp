// SPDX-License-Identifier: GPL-3.0-or-later
// The five best scores with their players' names, as a run holds them.
#pragma once

#include <array>
#include <string>

namespace vorlane {

struct HighScoreEntry {
    std::string name;
    float score = 0;
};

// Slots 1 to 5 (indices 0..4) are the table, best first; slot 6 (index 5) only receives the entry pushed out.
struct HighScoreTable {
    std::array<HighScoreEntry, 6> slots;
};

}  // namespace vorlane
