// SPDX-License-Identifier: GPL-3.0-or-later
// The player's folders on a desktop and the window's high-score file. Every test works in a fresh temporary
// directory, never in the home folder.
#include "hosts/desktop/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "interface/host.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// Each test gets its own instance, so the folder and the variables start fresh; a test fills env
// and passes environment in place of the process's real variables.
struct FoldersTest : ::testing::Test {
    fs::path dir;
    std::map<std::string, std::string> env;
    // Looks env up at the time of the call, so a test may reassign env later and the same function
    // sees the new values. A name that is not in the map gives an empty string, the same as one
    // set to nothing.
    Environment environment = [this](const char* name) {
        return env.count(name) ? env[name] : std::string();
    };

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable string, and it holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "vorlane-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps the \r\n line ends as they are on disk. A file that cannot be opened reads
    // as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(FoldersTest, TheDesktopsFoldersOrThoseBesideAPortableProgram) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        fs::path data, config;
    };
    const Case cases[] = {
        {"the defaults under the home folder",
         {{"HOME", "/home/ann"}},
         "/home/ann/.local/share/vorlane",
         "/home/ann/.config/vorlane"},
        {"the folders the variables name",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
         "/data/vorlane",
         "/conf/vorlane"},
        {"a relative folder is ignored",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel"}},
         "/home/ann/.local/share/vorlane",
         "/home/ann/.config/vorlane"},
    };
    // No portable.txt is in dir yet, so the folders have to come from the variables alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env = c.env;
        std::string error;
        const auto f = playerFolders(environment, dir, error);
        ASSERT_TRUE(f.has_value()) << error;
        EXPECT_EQ(f->data, c.data);
        EXPECT_EQ(f->config, c.config);
        EXPECT_FALSE(f->portable);
        EXPECT_EQ(f->highScores(), c.data / "HS");
        EXPECT_EQ(f->screenshots(), c.data / "screenshots");
        EXPECT_EQ(f->replays(), c.data / "replays");
    }

    env.clear();
    std::string error;
    EXPECT_FALSE(playerFolders(environment, dir, error).has_value());
    EXPECT_EQ(error, "neither $XDG_DATA_HOME nor $HOME is set");

    // An empty marker file is enough, and env is still cleared: the portable folders need neither
    // variable.
    std::ofstream(dir / "portable.txt") << "";
    const auto f = playerFolders(environment, dir, error);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->portable);
    EXPECT_EQ(f->data, dir);
    EXPECT_EQ(f->configFile(), dir / "vorlane.ini");
}

TEST_F(FoldersTest, TheWindowsTableIsMadeInTheDataFolderAndAnOlderOneCopiedInOnce) {
    env = {{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", "/nonexistent"}};
    const fs::path older = dir / "HS";
    // The stream is a temporary, closed at the end of the statement, so the whole table is on disk
    // before windowHighScores looks for it.
    std::ofstream(older, std::ios::binary)
        << "Ann\r\n 500 \r\nB\r\n 4 \r\nC\r\n 3 \r\nD\r\n 2 \r\nE\r\n 1 \r\n";
    const std::string expected = (dir / "data" / "vorlane" / "HS").string();

    ::testing::internal::CaptureStderr();
    // Neither data nor data/vorlane exists yet, so this call has to make the folders as well as
    // copy the table.
    EXPECT_EQ(windowHighScores(environment, {}, older.string()), expected);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(expected), read(older));
    EXPECT_NE(said.find(older.string()), std::string::npos) << said;
    EXPECT_NE(said.find(expected), std::string::npos) << said;

    // Next time the player's own table is there: nothing is copied, nothing said.
    std::ofstream(older, std::ios::binary) << "changed";
    ::testing::internal::CaptureStderr();
    // The older file now differs from the copy made before, so a second copy would show up in the
    // read below.
    EXPECT_EQ(windowHighScores(environment, {}, older.string()), expected);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(read(expected), "changed");
}

TEST_F(FoldersTest, AFolderThatCannotBeMadeEndsTheGameNamingItsPathAndTheReason) {
    // A plain file where a parent folder should be makes creation fail for any user, root
    // included, which a folder without write permission would not.
    std::ofstream(dir / "plain") << "a file, not a folder";
    env = {{"XDG_DATA_HOME", (dir / "plain").string()}, {"HOME", "/nonexistent"}};
    try {
        windowHighScores(environment, {}, (dir / "HS").string());
        // FAIL is reached only if nothing is thrown; an exception of another type passes the catch
        // and fails the test too.
        FAIL() << "the folder cannot be made";
    } catch (const GameFailure& e) {
        EXPECT_EQ(std::string(e.what()), "the data folder \"" + (dir / "plain" / "vorlane").string() +
                                             "\" cannot be made: Not a directory");
    }
    // An empty string means success; both missing levels, a and then b, are made in one call.
    EXPECT_EQ(readyFolder(dir / "a" / "b", "data"), "");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
}

}  // namespace
}  // namespace vorlane
