// Two copies of the game playing in one folder at the same time, both ending with a high score.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cli/run_support.hpp"

namespace vorlane::test {

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Each copy read the table at its start and saves at its end, so each save meets a file the other copy may
// have changed meanwhile: both entries must be in the file, and what each copy reports is what the file held
// when it saved (so the copy that saved last reports the file as it is now).
TEST(SharedHighScores, TwoCopiesSavingAtOnceBothKeepTheirScore) {
    const auto dir = scratchDir("two-copies");
    for (const char* who : {"A", "B"}) {
        // Nobody moves: the man dies three times, then the name entry takes AA or BB.
        std::ofstream(dir / (std::string(who) + ".txt"))
            << "100 key Enter\n300 key p\n400 key 1\n400000 key " << who << "\n400000 key " << who
            << "\n400000 key Enter\n";
    }
    auto copy = [](const std::string& who) {
        return "('" VORLANE_EXE "' --headless --replay " + who + ".txt --dump-state " + who + ".json >" +
               who + ".out 2>&1; echo $? >" + who + ".status) & ";
    };
    const std::string both = "cd '" + dir.string() + "' && (" + copy("A") + copy("B") + "wait)";
    const GameRun files{0, "", dir};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            // A table any score beats.
            std::ofstream hs(dir / "HS", std::ios::binary);
            for (int i = 0; i < 5; ++i) hs << "old" << i << "\r\n-" << (i + 1) << " \r\n";
        }
        std::remove((dir / "A.json").c_str());
        std::remove((dir / "B.json").c_str());
        ASSERT_EQ(std::system(both.c_str()), 0);
        for (const char* who : {"A", "B"}) {
            const std::string w(who);
            ASSERT_EQ(files.read(w + ".status") + files.read(w + ".out"), "0\n") << "copy " << who;
        }
        const std::string hs = files.read("HS");
        ASSERT_TRUE(holds(hs, "AA\r\n 0 \r\n") && holds(hs, "BB\r\n 0 \r\n")) << hs;
        const std::string a = files.read("A.json"), b = files.read("B.json");
        ASSERT_TRUE(holds(a, "\"AA\"") && holds(b, "\"BB\"")) << a << b;
        const std::string later = holds(a, "\"BB\"") ? a : b;
        const std::string first = hs.substr(0, 2), second = hs.substr(hs.find(" 0 \r\n") + 5, 2);
        EXPECT_TRUE(holds(later, "{\"name\": \"" + first + "\", \"score\": 0},\n    {\"name\": \"" + second +
                                     "\", \"score\": 0},\n    {\"name\": \"old0\""))
            << later;
    }
}

}  // namespace vorlane::test
