// SPDX-License-Identifier: GPL-3.0-or-later
// The high-score file from outside, through the real program: two copies saving at once, a save that meets a
// file-size limit, a device given as the table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/run_support.hpp"

namespace vorlane::test {

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Nobody moves: the man dies three times, then the name entry takes `name`.
std::string gameOverNamed(const std::string& name) {
    std::string replay = "100 key Enter\n300 key p\n400 key 1\n";
    for (char c : name) replay += "400000 key " + std::string(1, c) + "\n";
    return replay + "400000 key Enter\n";
}

// A table any score beats.
void writeBeatenTable(const std::filesystem::path& hs) {
    std::ofstream out(hs, std::ios::binary);
    for (int i = 0; i < 5; ++i) out << "old" << i << "\r\n-" << (i + 1) << " \r\n";
}

}  // namespace

// Each copy read the table at its start and saves at its end, so each save meets a file the other copy may
// have changed meanwhile: both entries must be in the file, and what each copy reports is what the file held
// when it saved (so the copy that saved last reports the file as it is now).
TEST(SharedHighScores, TwoCopiesSavingAtOnceBothKeepTheirScore) {
    const auto dir = scratchDir("two-copies");
    for (const char* who : {"A", "B"})
        std::ofstream(dir / (std::string(who) + ".txt")) << gameOverNamed(std::string(2, who[0]));
    auto copy = [](const std::string& who) {
        return "('" VORLANE_EXE "' --headless --replay " + who + ".txt --dump-state " + who + ".json >" +
               who + ".out 2>&1; echo $? >" + who + ".status) & ";
    };
    const std::string both = "cd '" + dir.string() + "' && (" + copy("A") + copy("B") + "wait)";
    const GameRun files{0, "", dir};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeBeatenTable(dir / "HS");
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

// Under a file-size limit the system would end the game half-way through its save; the write fails instead,
// and the game says why, leaving the old table whole and no temporary file behind.
TEST(HighScoreFileLimits, ASaveBeyondTheFileSizeLimitEndsTheGameWithTheReason) {
    const auto dir = scratchDir("fsize");
    writeBeatenTable(dir / "HS");
    std::ofstream(dir / "replay.txt") << gameOverNamed("ACE");
    const GameRun files{0, "", dir};
    const std::string table = files.read("HS");
    // No byte may be written beyond the files' starts.
    const std::string command =
        "cd '" + dir.string() + "' && ulimit -f 0 && '" VORLANE_EXE "' --headless --replay replay.txt 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << "the game was ended by a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output, "vorlane: the high-score file \"HS\" cannot be written: File too large\n");
    EXPECT_EQ(files.read("HS"), table);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A device named as the table (the test's own node with the null device's numbers, as root only) ends the run
// at its start with exit status 1 and the reason; the node stays a device and nothing is made beside it.
TEST(HighScoreFileLimits, ADeviceAsTheTableIsRefusedAndNeverReplaced) {
    const auto dir = scratchDir("device");
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        std::cout << "[ SKIPPED  ] a device node can be made only as root\n";
        return;
    }
    std::ofstream(dir / "replay.txt") << gameOverNamed("ACE");
    const GameRun run = runGame(dir, "--headless --scores null --replay replay.txt");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(
        run.output,
        "vorlane: the high-score file \"null\" is a device or a pipe, not a regular file: it is left as "
        "it is\n");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"null", "replay.txt"}));
}

}  // namespace vorlane::test
