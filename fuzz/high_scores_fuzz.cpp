// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds any bytes to the high-score file reader; whatever it reads as a table must survive being written out
// and read back: the same names (a name as read has no leading blanks) and the same scores, to the digits a
// score line holds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pc/screen.hpp"
#include "scoring/high_scores.hpp"

namespace {

// A score line holds seven significant digits; whole scores below ten million are held exactly.
bool sameScore(float read, float reread) {
    if (read == std::trunc(read) && std::fabs(read) < 1e7f) return read == reread;
    const double a = read, b = reread;
    return std::fabs(a - b) <= 1e-6 * std::fabs(a) + 1e-44;
}

[[noreturn]] void fault(const char* what, std::size_t slot) {
    std::fprintf(stderr, "high-score round trip: %s in slot %zu\n", what, slot + 1);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = parseHighScores(bytes);
    if (!table) return 0;
    const std::string file = formatHighScores(*table);
    const auto again = parseHighScores(file);
    if (!again) fault("the written table does not read back", 0);
    for (std::size_t i = 0; i < 5; ++i) {
        const HighScoreEntry& a = table->slots[i];
        const HighScoreEntry& b = again->slots[i];
        if (!a.name.empty() && a.name.front() == ' ') fault("a name kept a leading blank", i);
        if (a.name != b.name) fault("the name changed", i);
        if (!std::isfinite(a.score)) fault("a score is not a finite number", i);
        if (!sameScore(a.score, b.score)) fault("the score changed", i);
    }
    return 0;
}
