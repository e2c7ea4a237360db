// SPDX-License-Identifier: GPL-3.0-or-later
// Golden runs: each tests/cli/golden/NAME.replay is one test. It is played headless, and its state, screen
// and sound dumps must equal NAME.state.json, NAME.screen.pgm and NAME.sound.txt beside it. A first line
// "# args: ..." adds options to the run. The expected files are rewritten only when asked:
// VORLANE_UPDATE_GOLDEN=1 ctest -R GoldenRuns
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_support.hpp"

namespace vorlane::test {

namespace {

// Turns the replays found in the golden directory into tests. The directory is listed when the
// tests are registered, and each replay's stem becomes a parameter; the test body plays that
// replay in its own scratch directory and picks up the three dumps left there. These either
// replace the expected files or are compared with them byte for byte.
const std::filesystem::path goldenDir = std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/cli/golden";

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> goldenNames() {
    std::vector<std::string> names;
    // With an error code, a directory that cannot be opened gives an empty list instead of an
    // exception during registration; the suite is allowed to have no instances.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(goldenDir, ec))
        if (entry.path().extension() == ".replay") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where two screen dumps first differ, as a pixel position after the PGM header both share.
std::string firstDifference(const std::string& got, const std::string& want) {
    if (got.size() != want.size())
        return "sizes differ (" + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ")";
    // The pixels are the last 64000 bytes, one each, so the header is whatever comes before them.
    const std::size_t header = got.size() - 320 * 200;
    const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    if (static_cast<std::size_t>(at) < header) return "headers differ";
    // Pixel 645, for example, is x 5, y 2.
    const std::size_t pixel = at - header;
    return "first at x " + std::to_string(pixel % 320) + ", y " + std::to_string(pixel / 320);
}

class GoldenRuns : public testing::TestWithParam<std::string> {};

TEST_P(GoldenRuns, ReplayGivesItsRecordedDumps) {
    const std::string name = GetParam();
    const std::string replay = slurp(goldenDir / (name + ".replay"));
    std::string args;
    // Skips the 7 characters of the marker: in "# args: -x" the newline is at 10, so 3 characters,
    // " -x", are taken. Without a newline the count is huge and substr takes the rest.
    if (replay.rfind("# args:", 0) == 0) args = replay.substr(7, replay.find('\n') - 7);
    const auto dir = scratchDir("golden-" + name);
    const GameRun run = runGame(dir,
                                "--headless --replay replay.txt --dump-state state.json"
                                " --dump-screen screen.pgm --dump-sound sound.txt " +
                                    args,
                                replay);
    // Must stay ahead of the update branch, so that a failed run never rewrites the expected
    // files.
    ASSERT_EQ(run.status, 0) << run.output;

    const struct {
        const char* dumped;
        std::string expected;
    } dumps[] = {{"state.json", name + ".state.json"},
                 {"screen.pgm", name + ".screen.pgm"},
                 {"sound.txt", name + ".sound.txt"}};
    // Only the variable's presence counts: even an empty value or 0 turns rewriting on.
    if (std::getenv("VORLANE_UPDATE_GOLDEN")) {
        for (const auto& d : dumps)
            std::ofstream(goldenDir / d.expected, std::ios::binary) << run.read(d.dumped);
        return;
    }
    const char* hint = " (VORLANE_UPDATE_GOLDEN=1 rewrites the expected files)";
    for (const auto& d : dumps) {
        const auto expectedPath = goldenDir / d.expected;
        ASSERT_TRUE(std::filesystem::exists(expectedPath)) << d.expected << " is missing" << hint;
        const std::string got = run.read(d.dumped), want = slurp(expectedPath);
        // EXPECT_EQ would print both binary images on a mismatch; this gives the first differing
        // pixel instead.
        if (d.expected.ends_with(".pgm"))
            EXPECT_TRUE(got == want) << "the screen differs from " << d.expected << ", "
                                     << firstDifference(got, want) << hint;
        else
            EXPECT_EQ(got, want) << "the dump differs from " << d.expected << hint;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenRuns, testing::ValuesIn(goldenNames()),
                         [](const testing::TestParamInfo<std::string>& file) {
                             // GoogleTest takes only letters, digits and underscores here, and the
                             // names must be unique: "a-b" and "a_b" would collide.
                             std::string id = file.param;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return id;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenRuns);

}  // namespace

}  // namespace vorlane::test
