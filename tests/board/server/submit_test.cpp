// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane --submit against the real board: what the player reads, the token kept in the data folder, and
// nothing sent without a board's address.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "board/server/board_process.hpp"

namespace vorlane::test {
namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// `vorlane ARGS` in `dir`, with `dir/data` and `dir/config` as the player's folders.
Outcome vorlane(const std::filesystem::path& dir, const std::string& data, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && XDG_DATA_HOME='" + (dir / data).string() +
                                "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' " + VORLANE_EXE + " " +
                                args + " 2>&1";
    Outcome r;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Submit, SendsRecordingsUnderThePlayersTokenAndSaysTheAnswer) {
    const auto dir = boardScratch("submit");
    BoardProcess board(dir, {"--database", "sqlite:" + (dir / "board.sqlite").string()});
    ASSERT_TRUE(board.started()) << board.log();
    const std::string source = std::string(VORLANE_SOURCE_DIR) + "/web/stick.replay";
    ASSERT_EQ(
        vorlane(dir, "data", "--headless --replay '" + source + "' --record run.replay --scores HS").status,
        0);
    {
        std::ofstream(dir / "edited.replay")
            << std::ifstream(dir / "run.replay").rdbuf() << "# result game=1 pass=1 "
            << "ms=1 score=9999 level=1 rooms=0 end=over rank=1 practice=no\n";
    }

    // No board's address anywhere: nothing is sent, and the player is told where to set one.
    const Outcome none = vorlane(dir, "data", "--submit run.replay --name kim");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.output.find("[board]"), std::string::npos) << none.output;
    EXPECT_EQ(board.log().find("/api/runs"), std::string::npos);

    const Outcome sent =
        vorlane(dir, "data", "--submit run.replay edited.replay --board " + board.url() + " --name kim");
    EXPECT_EQ(sent.status, 1) << sent.output;
    EXPECT_NE(sent.output.find("run.replay: accepted, place 1 (run 1)"), std::string::npos) << sent.output;
    EXPECT_NE(sent.output.find("edited.replay: rejected: "), std::string::npos) << sent.output;

    // The token is the player's alone, and stays: the name is theirs from another folder's token it is not.
    struct stat st {};
    ASSERT_EQ(stat((dir / "data/vorlane/board-token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Outcome again = vorlane(dir, "data", "--submit run.replay --board " + board.url() + " --name kim");
    EXPECT_EQ(again.status, 0) << again.output;
    const Outcome other =
        vorlane(dir, "other", "--submit edited.replay --board " + board.url() + " --name kim");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find("refused: the name is taken"), std::string::npos) << other.output;

    // The [board] settings give the address and the name.
    std::filesystem::create_directories(dir / "config/vorlane");
    std::ofstream(dir / "config/vorlane/vorlane.ini")
        << "[board]\naddress = " << board.url() << "/\nname = kim\n";
    const Outcome set = vorlane(dir, "data", "--submit run.replay");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("run.replay: accepted"), std::string::npos) << set.output;

    std::ostringstream token;
    token << std::ifstream(dir / "data/vorlane/board-token").rdbuf();
    EXPECT_EQ(board.log().find(token.str().substr(0, 20)), std::string::npos) << "the token reached the log";
    EXPECT_EQ(board.terminate(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane::test
