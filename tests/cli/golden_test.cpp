// Golden runs: each tests/cli/golden/NAME.replay is played headless and its state dump must equal
// NAME.state.json beside it. A first line "# args: ..." adds options to the run. The files are regenerated
// only when asked: VORLANE_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/run_support.hpp"

namespace vorlane::test {

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(GoldenRuns, ReplaysGiveTheirRecordedState) {
    const std::filesystem::path golden = std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/cli/golden";
    const bool update = std::getenv("VORLANE_UPDATE_GOLDEN") != nullptr;
    int played = 0;
    if (!std::filesystem::is_directory(golden)) GTEST_SKIP() << "no golden replays yet";
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        if (entry.path().extension() != ".replay") continue;
        const std::string name = entry.path().stem().string();
        const std::string replay = slurp(entry.path());
        std::string args;
        if (replay.rfind("# args:", 0) == 0) args = replay.substr(7, replay.find('\n') - 7);
        const auto dir = scratchDir("golden-" + name);
        const GameRun run =
            runGame(dir, "--headless --replay replay.txt --dump-state state.json " + args, replay);
        ASSERT_EQ(run.status, 0) << name << ": " << run.output;
        const auto expectedPath = golden / (name + ".state.json");
        if (update) {
            std::ofstream(expectedPath, std::ios::binary) << run.read("state.json");
        } else {
            EXPECT_EQ(run.read("state.json"), slurp(expectedPath))
                << name
                << ": the replay no longer gives the recorded state (VORLANE_UPDATE_GOLDEN=1 rewrites it)";
        }
        ++played;
    }
    if (played == 0) GTEST_SKIP() << "no golden replays yet";
}

}  // namespace vorlane::test
