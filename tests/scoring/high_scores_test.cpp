// The high-score table and its file: reading odd files, the default table, the name entry, saving safely.
// Every test keeps its file in a fresh temporary directory; none ever touches an HS of the current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/run.hpp"
#include "scoring/scoring.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

const std::string defaultFile =
    "   \r\n 10000 \r\n   \r\n 8000 \r\n   \r\n 6000 \r\n   \r\n 5000 \r\n   \r\n 2000 \r\n";

// Keys typed one at a time while the game waits; before each key the text row 15 is noted, so a test sees
// what the name entry showed. Runs dry into RunStopped rather than hanging a test.
struct TypingHost : Host {
    std::deque<Key> typed;
    std::vector<std::string> row15BeforeKey;
    std::vector<std::string> saved;
    int idleWaits = 0;

    void waited(Game& g, WaitKind) override {
        if (typed.empty()) {
            if (++idleWaits > 1000) throw RunStopped{};
            return;
        }
        std::string row;
        for (int c = 1; c <= graphicsColumns; ++c) row += g.screen.cellAt(15, c);
        row15BeforeKey.push_back(row);
        g.input.keys.push(typed.front());
        typed.pop_front();
    }
    void poll(Game&) override {}
    void passBegins(Game&, long) override {}
    void scenePassEnded(Game&, long) override {}
    void fileSaved(const std::string& path) override { saved.push_back(path); }

    void type(const std::string& text) {
        for (char c : text) typed.push_back(Key::character(c));
    }
};

struct HighScoreFile : ::testing::Test {
    fs::path dir;
    fs::path hs;
    TypingHost host;
    Game game{host};

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vorlane-hs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        hs = dir / "HS";
        game.highScorePath = hs.string();
        setGraphicsMode(game.screen);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // At start-up the table is read while the 80-column story screen shows.
    void load() {
        beginTextScreen(game.screen);
        host.type("x");  // the key that ends "Press any key to Continue..."
        loadHighScores(game);
    }
    // The name entry at `rank` for `score`, fed with `keys`.
    Stage enter(int rank, float score, const std::deque<Key>& keys) {
        game.highScoreRank = rank;
        game.state.score = score;
        host.typed = keys;
        return enterHighScore(game);
    }
    std::string row(int r) const {
        std::string out;
        for (int c = 1; c <= game.screen.columns(); ++c) out += game.screen.cellAt(r, c);
        return out;
    }
};

std::deque<Key> keysOf(const std::string& text) {
    std::deque<Key> out;
    for (char c : text) out.push_back(Key::character(c));
    return out;
}

HighScoreTable tableOf(std::initializer_list<std::pair<const char*, float>> entries) {
    HighScoreTable t;
    std::size_t i = 0;
    for (const auto& [name, score] : entries) t.slots[i++] = {name, score};
    return t;
}

TEST(HighScoreParse, ReadsFieldsAsTheFileLayerDoes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::array<const char*, 5> names;
        std::array<float, 5> scores;
    };
    const std::string tail = "E\r\n 4 \r\nF\r\n 5 \r\n";
    const Case cases[] = {
        {"the default file: names of blanks read as empty",
         defaultFile,
         {"", "", "", "", ""},
         {10000, 8000, 6000, 5000, 2000}},
        {"LF-only lines, no final line end",
         "A\n 1\nB\n 2\nC\n 3\nD\n 4\nE\n 5",
         {"A", "B", "C", "D", "E"},
         {1, 2, 3, 4, 5}},
        {"leading blanks go, inner and trailing blanks stay",
         "  Ann Lee  \r\n 9 \r\nB\r\n 2 \r\nC\r\n 3 \r\n" + tail,
         {"Ann Lee  ", "B", "C", "E", "F"},
         {9, 2, 3, 4, 5}},
        {"a comma ends a name and the number follows on its line",
         "Bob,700\r\nC\r\n 3 \r\nD\r\n 4 \r\n" + tail,
         {"Bob", "C", "D", "E", "F"},
         {700, 3, 4, 4, 5}},
        {"the rest of a score line is passed over",
         "A\r\n  250 and more, 17\r\nB\r\n-12,5\r\nC\r\n 1.5E+07 \r\n" + tail,
         {"A", "B", "C", "E", "F"},
         {250, -12, 1.5e7f, 4, 5}},
        {"a score that is no number reads as 0",
         "A\r\nabc\r\nB\r\n\r\nC\r\n12xy\r\n" + tail,
         {"A", "B", "C", "E", "F"},
         {0, 0, 12, 4, 5}},
        {"a score beyond single precision stays at the largest",
         "A\r\n 1E999 \r\nB\r\n-9E99\r\nC\r\n 1e-999 \r\n" + tail,
         {"A", "B", "C", "E", "F"},
         {FLT_MAX, -FLT_MAX, 0, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = parseHighScores(c.bytes);
        ASSERT_TRUE(t.has_value());
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(t->slots[i].name, c.names[i]) << "slot " << i + 1;
            EXPECT_EQ(t->slots[i].score, c.scores[i]) << "slot " << i + 1;
        }
        EXPECT_EQ(t->slots[5].name, "");
        EXPECT_EQ(t->slots[5].score, 0);
    }
}

TEST(HighScoreParse, AFileEndingBeforeItsTenthFieldIsNoTable) {
    const std::string nine = "A\r\n 1 \r\nB\r\n 2 \r\nC\r\n 3 \r\nD\r\n 4 \r\nE\r\n";
    for (const std::string& bytes :
         {std::string(), std::string("\r\n"), nine, nine.substr(0, nine.size() - 2)})
        EXPECT_FALSE(parseHighScores(bytes).has_value()) << '"' << bytes << '"';
    EXPECT_TRUE(parseHighScores(nine + "5").has_value());
}

TEST(HighScoreParse, LongLinesAndBinaryBytesAreReadWithoutHarm) {
    std::string huge(300'000, 'n');
    huge[1000] = '\0';
    huge[2000] = '\x1A';
    const std::string digits(5000, '9');
    const std::string bytes =
        huge + "\r\n" + digits + "\r\n\xFF\x01\r\n-" + digits + "\r\nC\r\n 3 \r\nD\r\n 4 \r\nE\r\n 5";
    const auto t = parseHighScores(bytes);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->slots[0].name, huge);
    EXPECT_EQ(t->slots[0].score, FLT_MAX);
    EXPECT_EQ(t->slots[1].name, "\xFF\x01");
    EXPECT_EQ(t->slots[1].score, -FLT_MAX);
}

TEST(HighScoreFormat, WritesTenLinesWithScoresAsPrinted) {
    EXPECT_EQ(formatHighScores(defaultHighScores()), defaultFile);
    const auto t = tableOf({{"  Zed", 12345}, {"Ann", 250}, {"", 0}, {"B", -5}, {"C", 0.5f}});
    EXPECT_EQ(formatHighScores(t),
              "  Zed\r\n 12345 \r\nAnn\r\n 250 \r\n\r\n 0 \r\nB\r\n-5 \r\nC\r\n .5 \r\n");
}

// Where a score ranks is pinned through the game over (scoring/keys_lives_test.cpp); here the entry goes in.
TEST(HighScoreInsert, AnEqualScoreGoesBelowTheStoredOneAndTheFifthDropsOut) {
    HighScoreTable t = defaultHighScores();
    insertHighScore(t, 3, "Kim", 8000);
    const float expected[6] = {10000, 8000, 8000, 6000, 5000, 2000};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(t.slots[i].score, expected[i]) << "slot " << i + 1;
    EXPECT_EQ(t.slots[2].name, "Kim");
    // The old fifth entry has dropped into the sixth slot, which is never saved.
    EXPECT_EQ(formatHighScores(t).find(" 2000 "), std::string::npos);
}

TEST_F(HighScoreFile, FirstRunWritesTheDefaultTableAndTheViewShowsIt) {
    load();
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_FALSE(fs::exists(dir / "HS.bak"));
    EXPECT_EQ(host.saved, std::vector<std::string>{hs.string()});
    EXPECT_EQ(row(25).substr(25, 28), "Press any key to Continue...");
    EXPECT_TRUE(host.typed.empty()) << "the prompt waits for a key";

    setGraphicsMode(game.screen);
    EXPECT_EQ(showHighScores(game), Stage::ShowMenu);
    EXPECT_EQ(row(5).substr(13, 11), "High Scores");
    const char* scores[] = {"  10000", "   8000", "   6000", "   5000", "   2000"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row(i + 8),
                  std::string(7, ' ') + std::string(10, ' ') + " - " + scores[i] + std::string(13, ' '))
            << "row " << i + 8;
}

TEST_F(HighScoreFile, AShortFileIsReplacedAndKeptAsBackup) {
    const std::string four = "A\r\n 900 \r\nB\r\n 800 \r\nC\r\n 700 \r\nD\r\n 600 \r\nE\r\n";
    writeAll(hs, four);
    load();
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_EQ(readAll(dir / "HS.bak"), four);
    EXPECT_EQ(game.highScores.slots[0].score, 10000);
    EXPECT_EQ(game.highScores.slots[0].name, "");
}

TEST_F(HighScoreFile, AnEmptyFileIsReplacedWithoutABackup) {
    writeAll(hs, "");
    load();
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_FALSE(fs::exists(dir / "HS.bak"));
}

TEST_F(HighScoreFile, AGoodFileIsReadAndLeftAlone) {
    const std::string bytes = "Ann\n 12000\nBob\n 9000\nC\n 3\nD\n 2\nE\n 1";
    writeAll(hs, bytes);
    load();
    EXPECT_EQ(readAll(hs), bytes);
    EXPECT_TRUE(host.saved.empty());
    EXPECT_EQ(game.highScores.slots[1].name, "Bob");
    EXPECT_EQ(game.highScores.slots[1].score, 9000);
}

TEST_F(HighScoreFile, KeysTypedBeforeThePromptAreDropped) {
    writeAll(hs, defaultFile);
    game.input.keys.push(Key::character('q'));  // typed while the story screen was showing
    host.type("x");
    loadHighScores(game);
    EXPECT_TRUE(host.typed.empty());
    EXPECT_EQ(game.input.keys.count, 0) << "the key that ended the prompt was the one typed after it";
}

TEST_F(HighScoreFile, NameEntryKeys) {
    const Key enterKey = Key::character(13), backspace = Key::character(8);
    struct Case {
        const char* what;
        std::deque<Key> keys;
        std::string name;
        std::size_t keysLeft = 0;
    };
    std::vector<Case> cases = {
        {"Enter at once stores an empty name", {enterKey}, ""},
        {"the tenth character ends the entry", keysOf("ABCDEFGHIJKL"), "ABCDEFGHIJ", 2},
        {"Backspace at the start does nothing", {backspace, Key::character('A'), enterKey}, "A"},
        {"commas cannot be typed", keysOf("A,B,\r"), "AB"},
        {"extended and control keys are ignored",
         {Key::extended('K'), Key::character(27), Key::character('\t'), Key::character(127),
          Key::extended('H'), Key::character('Z'), enterKey},
         "Z"},
        {"a name of ten keeps its blanks", keysOf("  ab  cd  "), "  ab  cd  "},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.highScores = defaultHighScores();
        EXPECT_EQ(enter(1, 20000, c.keys), Stage::ShowHighScores);
        EXPECT_EQ(game.highScores.slots[0].name, c.name);
        EXPECT_EQ(game.highScores.slots[0].score, 20000);
        EXPECT_EQ(host.typed.size(), c.keysLeft) << "keys after the end of the name are left for the menu";
    }
}

TEST_F(HighScoreFile, NameEntryShowsWhatIsTypedAndErasesWithBackspace) {
    game.highScores = defaultHighScores();
    std::deque<Key> keys = keysOf("ABC");
    keys.push_back(Key::character(8));
    keys.push_back(Key::character(8));
    keys.push_back(Key::character(13));
    enter(2, 9000, keys);
    // Rows 15 as seen before each key: the heading, then after A, B, C, the first Backspace, the second.
    ASSERT_EQ(host.row15BeforeKey.size(), 6u);
    EXPECT_EQ(host.row15BeforeKey[0].substr(11, 8), " # 2  - ");
    EXPECT_EQ(host.row15BeforeKey[3].substr(11, 12), " # 2  - ABC ");
    EXPECT_EQ(host.row15BeforeKey[5].substr(11, 12), " # 2  - A   ");
    EXPECT_EQ(game.highScores.slots[1].name, "A");
    EXPECT_EQ(game.highScores.slots[1].score, 9000);
    EXPECT_EQ(game.highScores.slots[2].score, 8000);
    EXPECT_EQ(row(15), std::string(40, ' ')) << "the entry screen is cleared before the view";
}

TEST_F(HighScoreFile, TheSavedFileHoldsTheNewTableAndLeadingBlanksGoOnTheNextRead) {
    load();
    setGraphicsMode(game.screen);
    enter(3, 7000, keysOf("  Zed\r"));
    EXPECT_EQ(game.highScores.slots[2].name, "  Zed");
    EXPECT_EQ(readAll(hs), "\r\n 10000 \r\n\r\n 8000 \r\n  Zed\r\n 7000 \r\n\r\n 6000 \r\n\r\n 5000 \r\n");
    EXPECT_EQ(host.saved.back(), hs.string());
    EXPECT_FALSE(fs::exists(dir / "HS.tmp"));

    // The next start of the program.
    TypingHost nextHost;
    Game next{nextHost};
    next.highScorePath = hs.string();
    nextHost.type("x");
    loadHighScores(next);
    EXPECT_EQ(next.highScores.slots[2].name, "Zed");
    EXPECT_EQ(next.highScores.slots[2].score, 7000);
    EXPECT_EQ(next.highScores.slots[4].score, 5000);
}

TEST_F(HighScoreFile, TheViewCutsLongNamesAndShowsWideScoresWhole) {
    game.highScores = tableOf({{"Bartholomew Q", 12345678}, {"Ann", 250}, {"", 0}, {"", 0}, {"", 0}});
    showHighScores(game);
    EXPECT_EQ(row(8).substr(7, 22), "Bartholome - %12345678");
    EXPECT_EQ(row(9).substr(7, 20), "Ann" + std::string(7, ' ') + " -     250");
}

TEST_F(HighScoreFile, ASaveThatCannotBeWrittenLeavesTheOldFileWhole) {
    writeAll(hs, defaultFile);
    load();
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const bool permissionsBite = ::access(dir.c_str(), W_OK) != 0;
    if (!permissionsBite) {
        ::chmod(dir.c_str(), 0755);
        GTEST_SKIP() << "running as a user that may write anywhere";
    }
    try {
        enter(1, 50000, keysOf("Winner\r"));
        FAIL() << "the save should have failed";
    } catch (const GameFailure& e) {
        EXPECT_NE(std::string(e.what()).find(hs.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_FALSE(fs::exists(dir / "HS.tmp"));
}

TEST_F(HighScoreFile, APathThroughAPlainFileFailsWithItsName) {
    writeAll(dir / "plain", "not a directory");
    const std::string path = (dir / "plain" / "HS").string();
    try {
        saveHighScores(path, defaultHighScores());
        FAIL() << "the save should have failed";
    } catch (const GameFailure& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    game.highScorePath = path;
    EXPECT_THROW(load(), GameFailure);
    EXPECT_EQ(readAll(dir / "plain"), "not a directory");
}

TEST_F(HighScoreFile, AFileThatCannotBeReadFailsWithItsName) {
    fs::create_directory(hs);  // opens, but gives no bytes
    try {
        load();
        FAIL() << "the load should have failed";
    } catch (const GameFailure& e) {
        EXPECT_NE(std::string(e.what()).find(hs.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(hs)) << "nothing was replaced";
}

}  // namespace
}  // namespace vorlane
