// SPDX-License-Identifier: GPL-3.0-or-later
// The high-score table and its file: reading odd files, the default table, the name entry, saving safely.
// Every test keeps its file in a fresh temporary directory; none ever touches an HS of the current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "driver/run.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "interface/host.hpp"
#include "scoring/scoring.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both come back as an empty string, which is why the tests ask
// fs::exists where the difference matters. Binary mode keeps CR LF as it stands, so line ends are
// compared byte for byte.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An existing file is cut to nothing first, and the stream closes on return, so the bytes are in
// place before the game opens the file. A link is written through to its target.
void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// The names of temporary files left in `dir`, none when every save cleaned up after itself.
std::string temporaries(const fs::path& dir) {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            out += e.path().filename().string() + " ";
    return out;
}

// Five pairs of a name line and a score line. The names are three blanks here, but reading drops
// leading blanks, so a table that has been through a load holds empty names and is saved with
// empty name lines instead.
const std::string defaultFile =
    "   \r\n 10000 \r\n   \r\n 8000 \r\n   \r\n 6000 \r\n   \r\n 5000 \r\n   \r\n 2000 \r\n";

// The files on disk, each replace noted; a replace or a move can be made to fail as a full or read-only disk
// would, leaving the file as it was.
struct WatchedDisk : Storage {
    DesktopStorage disk;
    std::vector<std::string> replaced;
    // Empty while the disk works. When set, the step travels inside the thrown StorageFailure and
    // decides whether the player reads "cannot be written" or "cannot be replaced".
    std::optional<StorageFailure::Step> failing;

    std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) override {
        return disk.load(name, maxBytes);
    }
    void replace(const std::string& name, std::string_view bytes) override {
        // Thrown before the real disk is touched, so the file keeps its old bytes and the name is
        // not noted in `replaced`.
        if (failing) throw StorageFailure(*failing, "No space left on device");
        disk.replace(name, bytes);
        replaced.push_back(name);
    }
    std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) override {
        if (failing) throw StorageFailure(*failing, "Read-only file system");
        return disk.moveAside(name, suffix);
    }
    // The game's change is wrapped instead of the whole call, so the read before it is the real
    // one and a failure strikes once the new bytes are decided. The exception then passes out
    // through DesktopStorage's own update, which lets a test check that no temporary file stays
    // behind. A change that returns nothing asks for no write, so it neither fails nor is noted.
    void update(const std::string& name, std::size_t maxBytes, const Change& change) override {
        disk.update(name, maxBytes, [&](const std::optional<StoredFile>& now) {
            std::optional<std::string> bytes = change(now);
            if (bytes && failing) throw StorageFailure(*failing, "No space left on device");
            // Noted before the real disk has the bytes back, so an entry here means a write was
            // asked for, not that it finished.
            if (bytes) replaced.push_back(name);
            return bytes;
        });
    }
};

// Keys typed one at a time while the game waits; before each key the text row 15 is noted, so a test sees
// what the name entry showed. Runs dry into RunStopped rather than hanging a test.
struct TypingHost : QuietHost {
    // The front is the next key. What remains after a stage returns are the keys it did not take,
    // which the tests count.
    std::deque<Key> typed;
    std::vector<std::string> row15BeforeKey;
    WatchedDisk files;
    // Another name for the list inside `files`, not a copy, so a save shows up here at once. It
    // has to be declared after `files`, because members are built in the order of declaration.
    std::vector<std::string>& saved = files.replaced;
    int idleWaits = 0;

    void waited(Game& g, WaitKind) override {
        if (typed.empty()) {
            // The count covers waits of whatever kind and is not reset between calls, so a host
            // survives 1000 waits without keys in its whole life and throws at the next one.
            if (++idleWaits > 1000) throw RunStopped{};
            return;
        }
        // Taken before the key is handed over, so entry i shows the screen after i keys have been
        // dealt with: entry 0 is the bare heading. Screen columns count from 1, while the
        // positions in the string count from 0.
        std::string row;
        for (int c = 1; c <= graphicsColumns; ++c) row += g.screen.cellAt(15, c);
        row15BeforeKey.push_back(row);
        g.input.keys.push(typed.front());
        typed.pop_front();
    }
    Storage& storage() override { return files; }
    std::vector<std::string> notices;
    void notice(const std::string& text) override { notices.push_back(text); }

    void type(const std::string& text) {
        for (char c : text) typed.push_back(Key::character(c));
    }
};

// GoogleTest builds a new object for each test, so the directory, the host and the game are not
// shared between tests. `host` stands before `game` because the game is built on it.
struct HighScoreFile : ::testing::Test {
    fs::path dir;
    fs::path hs;
    TypingHost host;
    Game game{host};

    void SetUp() override {
        // mkdtemp writes the chosen letters over the X's in place, so it needs this writable
        // string; afterwards the same string is the directory's name.
        std::string pattern = (fs::temp_directory_path() / "vorlane-hs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        hs = dir / "HS";
        game.highScorePath = hs.string();
        setGraphicsMode(game.screen);
    }
    void TearDown() override {
        // Errors go into `ec` and are dropped, so cleaning up cannot throw. The owner's rights are
        // added back first, since entries cannot be removed from a directory without write
        // permission.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // At start-up the table is read while the 80-column story screen shows.
    void load() {
        beginTextScreen(game.screen);
        loadHighScores(game);
    }
    // The name entry at `rank` for `score`, fed with `keys`.
    Stage enter(int rank, float score, const std::deque<Key>& keys) {
        // The rank is set by hand here, as no game over has run to work it out. Assigning `typed`
        // also throws away keys left from an earlier call.
        game.highScoreRank = rank;
        game.state.score = score;
        host.typed = keys;
        return enterHighScore(game);
    }
    // The length follows the current mode: a row has 40 characters once graphics mode is set,
    // which the comparisons of whole rows rely on.
    std::string row(int r) const {
        std::string out;
        for (int c = 1; c <= game.screen.columns(); ++c) out += game.screen.cellAt(r, c);
        return out;
    }
};

// A "\r" in the text becomes character 13, the Enter key, so "Kim\r" is a complete entry of three
// letters.
std::deque<Key> keysOf(const std::string& text) {
    std::deque<Key> out;
    for (char c : text) out.push_back(Key::character(c));
    return out;
}

// Fills the slots from the first on. The callers give five entries, so the sixth slot keeps the
// value a new table has.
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
    // The last two entries, shared by the cases that spell out just the first three. They also
    // show that reading is back in step after an odd line: a wrong count of fields would shift E
    // and F.
    const std::string tail = "E\r\n 4 \r\nF\r\n 5 \r\n";
    // A name runs to a comma or the line end, so "Bob,700" gives a name and its score from one
    // line. A score takes the number at the start of its line and drops the rest: "  250 and more,
    // 17" is 250, "-12,5" is -12 and "12xy" is 12. An empty score line still counts as a field and
    // gives 0, so the C after it is read as a name. Too large a number is held at FLT_MAX with its
    // sign, and 1e-999 becomes 0.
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
        // Reading fills five slots; the sixth must still be blank, as it serves only as room for
        // the entry pushed out by an insert.
        EXPECT_EQ(t->slots[5].name, "");
        EXPECT_EQ(t->slots[5].score, 0);
    }
}

TEST(HighScoreParse, AFileEndingBeforeItsTenthFieldIsNoTable) {
    // Four whole entries and a fifth name, so the tenth field, the last score, is absent. Cutting
    // two more characters removes the CR LF after E, so the text ends inside the ninth field.
    const std::string nine = "A\r\n 1 \r\nB\r\n 2 \r\nC\r\n 3 \r\nD\r\n 4 \r\nE\r\n";
    for (const std::string& bytes :
         {std::string(), std::string("\r\n"), nine, nine.substr(0, nine.size() - 2)})
        EXPECT_FALSE(parseHighScores(bytes).has_value()) << '"' << bytes << '"';
    // One digit is enough for the tenth field; it needs neither blanks nor a line end.
    EXPECT_TRUE(parseHighScores(nine + "5").has_value());
}

TEST(HighScoreParse, LongLinesAndBinaryBytesAreReadWithoutHarm) {
    // The name must come back whole, past a zero byte and past 0x1A, which DOS text files use as
    // an end mark. A reader that stopped at either would return 1000 or 2000 characters.
    std::string huge(300'000, 'n');
    huge[1000] = '\0';
    huge[2000] = '\x1A';
    // Five thousand nines are far beyond a float, so the score is expected at FLT_MAX, and at
    // -FLT_MAX with a minus in front.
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
    // A score that is not negative has a blank where the minus would stand, and a blank follows
    // each number: " 250 " but "-5 ". A fraction has no zero before the point, so 0.5 is " .5 ".
    // The leading blanks of "  Zed" are written out, although the next read drops them.
    const auto t = tableOf({{"  Zed", 12345}, {"Ann", 250}, {"", 0}, {"B", -5}, {"C", 0.5f}});
    EXPECT_EQ(formatHighScores(t),
              "  Zed\r\n 12345 \r\nAnn\r\n 250 \r\n\r\n 0 \r\nB\r\n-5 \r\nC\r\n .5 \r\n");
}

// Where a score ranks is pinned through the game over (scoring/keys_lives_test.cpp); here the entry goes in.
TEST(HighScoreInsert, AnEqualScoreGoesBelowTheStoredOneAndTheFifthDropsOut) {
    HighScoreTable t = defaultHighScores();
    // Ranks count from 1, so rank 3 is slots[2]. The old 6000, 5000 and 2000 each move down one
    // slot, and 2000 lands in slots[5].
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
    // Exactly one write, so the first start does not save the table a second time after making it.
    EXPECT_EQ(host.saved, std::vector<std::string>{hs.string()});

    // The load leaves the 80-column text screen up; without this switch the rows would not have
    // the 40 columns compared below.
    setGraphicsMode(game.screen);
    EXPECT_EQ(showHighScores(game), Stage::ShowMenu);
    EXPECT_EQ(row(5).substr(13, 11), "High Scores");
    const char* scores[] = {"  10000", "   8000", "   6000", "   5000", "   2000"};
    // The parts add up to the full row: 7 blanks, 10 for the name, 3 for " - ", 7 for the score
    // set to the right and 13 blanks make 40. Stray characters left of or behind an entry would
    // therefore fail the test too.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row(i + 8),
                  std::string(7, ' ') + std::string(10, ' ') + " - " + scores[i] + std::string(13, ' '))
            << "row " << i + 8;
}

TEST_F(HighScoreFile, AShortFileIsReplacedAndKeptAsBackupAndLaterOnesAreNumbered) {
    // Nine fields: the fifth name has no score. The four good scores are not rescued into the new
    // table, which starts at 10000 again; they live on in the backup alone.
    const std::string four = "A\r\n 900 \r\nB\r\n 800 \r\nC\r\n 700 \r\nD\r\n 600 \r\nE\r\n";
    writeAll(hs, four);
    load();
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_EQ(readAll(dir / "HS.bak"), four);
    EXPECT_EQ(game.highScores.slots[0].score, 10000);
    EXPECT_EQ(game.highScores.slots[0].name, "");

    // Damaged again, twice: the first backup stays, the later ones take the next numbers.
    for (const char* later : {"second", "third"}) {
        // A single word is one field of the ten, so each of these counts as damaged and takes the
        // backup path again.
        writeAll(hs, later);
        load();
    }
    EXPECT_EQ(readAll(dir / "HS.bak"), four);
    EXPECT_EQ(readAll(dir / "HS.bak.2"), "second");
    EXPECT_EQ(readAll(dir / "HS.bak.3"), "third");
    EXPECT_EQ(readAll(hs), defaultFile);
    // The player is told each time, with where the old table went.
    std::vector<std::string> told;
    for (const char* kept : {".bak", ".bak.2", ".bak.3"})
        told.push_back(
            "the high-score table was damaged and is replaced by a new one; the old one is kept as " +
            hs.string() + kept);
    EXPECT_EQ(host.notices, told);
}

TEST_F(HighScoreFile, AnEmptyFileIsReplacedWithoutABackup) {
    // With no bytes in it there is nothing to keep, so the default table takes its place without a
    // backup and without a notice.
    writeAll(hs, "");
    load();
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_FALSE(fs::exists(dir / "HS.bak"));
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(HighScoreFile, AGoodFileIsReadAndLeftAlone) {
    // Bare LF line ends and no final one differ from what the game itself writes, so rewriting the
    // same table would change the bytes and be caught.
    const std::string bytes = "Ann\n 12000\nBob\n 9000\nC\n 3\nD\n 2\nE\n 1";
    writeAll(hs, bytes);
    load();
    EXPECT_EQ(readAll(hs), bytes);
    EXPECT_TRUE(host.saved.empty());
    EXPECT_EQ(game.highScores.slots[1].name, "Bob");
    EXPECT_EQ(game.highScores.slots[1].score, 9000);
}

TEST_F(HighScoreFile, NameEntryKeys) {
    const Key enterKey = Key::character(13), backspace = Key::character(8);
    struct Case {
        const char* what;
        std::deque<Key> keys;
        std::string name;
        // Keys still waiting when the name ended. Of the twelve letters A to L the entry takes ten
        // and returns without Enter, so K and L remain.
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
        // A save merges with what the file holds. With the file of the case before still there,
        // its 20000 would stand first and the new, equal 20000 would go below it, leaving the
        // wrong name in slots[0].
        fs::remove(hs);  // each entry into the default table
        EXPECT_EQ(enter(1, 20000, c.keys), Stage::ShowHighScores);
        EXPECT_EQ(game.highScores.slots[0].name, c.name);
        EXPECT_EQ(game.highScores.slots[0].score, 20000);
        EXPECT_EQ(host.typed.size(), c.keysLeft) << "keys after the end of the name are left for the menu";
    }
}

TEST_F(HighScoreFile, NameEntryShowsWhatIsTypedAndErasesWithBackspace) {
    game.highScores = defaultHighScores();
    // With the two Backspaces and Enter this makes six keys, and so six noted rows.
    std::deque<Key> keys = keysOf("ABC");
    keys.push_back(Key::character(8));
    keys.push_back(Key::character(8));
    keys.push_back(Key::character(13));
    enter(2, 9000, keys);
    // Rows 15 as seen before each key: the heading, then after A, B, C, the first Backspace, the second.
    ASSERT_EQ(host.row15BeforeKey.size(), 6u);
    EXPECT_EQ(host.row15BeforeKey[0].substr(11, 8), " # 2  - ");
    // Entry 3 was noted before the fourth key, so A, B and C are on the screen. Entry 5 was noted
    // before Enter, after both Backspaces, and must show blanks where B and C stood.
    EXPECT_EQ(host.row15BeforeKey[3].substr(11, 12), " # 2  - ABC ");
    EXPECT_EQ(host.row15BeforeKey[5].substr(11, 12), " # 2  - A   ");
    EXPECT_EQ(game.highScores.slots[1].name, "A");
    EXPECT_EQ(game.highScores.slots[1].score, 9000);
    EXPECT_EQ(game.highScores.slots[2].score, 8000);
    EXPECT_EQ(row(15), std::string(40, ' ')) << "the entry screen is cleared before the view";
}

TEST_F(HighScoreFile, TheSavedFileHoldsTheNewTableAndLeadingBlanksGoOnTheNextRead) {
    // Makes the default file and reads its names as empty, which is why the untouched entries
    // below are saved as empty lines rather than as three blanks.
    load();
    setGraphicsMode(game.screen);
    enter(3, 7000, keysOf("  Zed\r"));
    EXPECT_EQ(game.highScores.slots[2].name, "  Zed");
    // 7000 goes between 8000 and 6000, and 2000 is pushed out. The blanks before Zed are still in
    // the file at this point.
    EXPECT_EQ(readAll(hs), "\r\n 10000 \r\n\r\n 8000 \r\n  Zed\r\n 7000 \r\n\r\n 6000 \r\n\r\n 5000 \r\n");
    EXPECT_EQ(host.saved.back(), hs.string());
    EXPECT_EQ(temporaries(dir), "");

    // The next start of the program.
    TypingHost nextHost;
    Game next{nextHost};
    next.highScorePath = hs.string();
    loadHighScores(next);
    EXPECT_EQ(next.highScores.slots[2].name, "Zed");
    EXPECT_EQ(next.highScores.slots[2].score, 7000);
    EXPECT_EQ(next.highScores.slots[4].score, 5000);
}

// Another copy of the game changed the file between this game's start and its name entry.
TEST_F(HighScoreFile, ASaveEntersTheScoreIntoTheTableAsTheFileHoldsItNow) {
    // This game saw 10000 on top and takes rank 2 for its 9000. The file now has Zed's 9500 in
    // that place, so the entry belongs at rank 3 and 5000 drops out.
    const std::string byZed = "\r\n 10000 \r\nZed\r\n 9500 \r\n\r\n 8000 \r\n\r\n 6000 \r\n\r\n 5000 \r\n";
    const std::string allBetter = "A\r\n 50 \r\nB\r\n 50 \r\nC\r\n 50 \r\nD\r\n 50 \r\nE\r\n 50 \r\n";
    struct Case {
        const char* what;
        std::optional<std::string> fileNow;  // nothing: the file was removed
        float score;
        std::string saved;
    };
    // The rank of 2 passed in is a guess from the table at start-up, and the file decides. A score
    // of 40 finds no place among five entries of 50, so nothing is written, yet the game still
    // takes over those entries. When the file is gone, the table in memory is the base: 9000 goes
    // below 10000 and 2000 drops out.
    const Case cases[] = {
        {"the other copy's entry stays and the rank is counted again", byZed, 9000,
         "\r\n 10000 \r\nZed\r\n 9500 \r\nKim\r\n 9000 \r\n\r\n 8000 \r\n\r\n 6000 \r\n"},
        {"every entry now beats the score: the file stays as it is", allBetter, 40, allBetter},
        {"a removed file gets the table this game showed", std::nullopt, 9000,
         "\r\n 10000 \r\nKim\r\n 9000 \r\n\r\n 8000 \r\n\r\n 6000 \r\n\r\n 5000 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file and loading again gives each case the default table both on disk and
        // in memory before the change.
        fs::remove(hs);
        load();
        if (c.fileNow)
            writeAll(hs, *c.fileNow);
        else
            fs::remove(hs);
        enter(2, c.score, keysOf("Kim\r"));
        EXPECT_EQ(readAll(hs), c.saved);
        EXPECT_EQ(formatHighScores(game.highScores), c.saved) << "the game shows what the file holds";
    }
}

TEST_F(HighScoreFile, TheViewCutsLongNamesAndShowsWideScoresWhole) {
    // The name is cut to its first ten characters, "Bartholome". The score column is seven wide;
    // 12345678 has eight digits, so it is printed whole with a % in front, as BASIC's PRINT USING
    // does, instead of losing a digit.
    game.highScores = tableOf({{"Bartholomew Q", 12345678}, {"Ann", 250}, {"", 0}, {"", 0}, {"", 0}});
    showHighScores(game);
    EXPECT_EQ(row(8).substr(7, 22), "Bartholome - %12345678");
    EXPECT_EQ(row(9).substr(7, 20), "Ann" + std::string(7, ' ') + " -     250");
}

TEST_F(HighScoreFile, ASaveThatFailsEndsTheGameWithTheReasonAndLeavesTheOldFileWhole) {
    struct Case {
        StorageFailure::Step step;
        const char* message;
    };
    for (const Case& c :
         {Case{StorageFailure::Step::Write, "cannot be written: No space left on device"},
          Case{StorageFailure::Step::Replace, "cannot be replaced: No space left on device"}}) {
        SCOPED_TRACE(c.message);
        writeAll(hs, defaultFile);
        // Takes away the fault set by the case before, so the load runs on a working disk. The new
        // fault is set after the load, which leaves the save as the step that fails.
        host.files.failing.reset();
        load();
        host.files.failing = c.step;
        try {
            enter(1, 50000, keysOf("Winner\r"));
            FAIL() << "the save should have failed";
        } catch (const GameFailure& e) {
            // The storage's failure must reach the player as a GameFailure naming the path, the
            // step and the system's reason.
            EXPECT_EQ(std::string(e.what()), "the high-score file \"" + hs.string() + "\" " + c.message);
        }
        EXPECT_EQ(readAll(hs), defaultFile);
        EXPECT_EQ(temporaries(dir), "");
    }
}

TEST_F(HighScoreFile, ADamagedFileThatCannotBeReplacedEndsTheGameAndStaysAsItWas) {
    // Two fields of ten, so the load will want to put it aside and write a new table. The fault is
    // already set and stops this before the disk changes, leaving the damaged file where it was.
    const std::string damaged = "A\r\n 1 \r\n";
    writeAll(hs, damaged);
    host.files.failing = StorageFailure::Step::Write;
    EXPECT_THROW(load(), GameFailure);
    EXPECT_EQ(readAll(hs), damaged);
}

TEST_F(HighScoreFile, AFileBeyondTheTablesSizeIsKeptAsideWithoutBeingReadOnAndOn) {
    // One line without an end, so this is no table whatever its size. The backup must hold all
    // 70,000 characters, not just a part read up to a limit.
    writeAll(hs, std::string(70'000, 'x'));
    load();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hs)));
    EXPECT_EQ(readAll(hs), defaultFile);
    EXPECT_EQ(readAll(dir / "HS.bak"), std::string(70'000, 'x'));
}

// A device or a pipe given as the table ends the game at its start, saying so, and nothing is moved,
// replaced or made beside it: not the node, not a link to it, not a lock file. The device is the test's own
// node (the null device's numbers), made only when the test runs as root.
TEST_F(HighScoreFile, ADeviceOrAPipeAsTheTableIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        bool link;                                  // HS is a link to what was made
    };
    const Case cases[] = {
        {"a pipe with no writer, which would block a plain open",
         [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, false},
        {"a device node",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, false},
        {"a link to a device node",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        // For a link the node gets a name of its own and HS points to it; otherwise the node is HS
        // itself. The checks on `node` below thus look at the real device or pipe in both
        // arrangements.
        const fs::path node = c.link ? dir / "node" : hs;
        if (!c.make(node)) {
            // The case is passed over with a message, as GTEST_SKIP would leave the whole test and
            // the remaining cases with it.
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made here (a device node needs root)\n";
            continue;
        }
        if (c.link) fs::create_symlink(node, hs);
        const auto before = fs::status(node).type();
        try {
            load();
            FAIL() << "the load should have refused it";
        } catch (const GameFailure& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the high-score file \"" + hs.string() +
                          "\" is a device or a pipe, not a regular file: it is left as "
                          "it is");
        }
        EXPECT_EQ(fs::status(node).type(), before);
        EXPECT_EQ(fs::is_symlink(hs), c.link);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before the comparison.
        // An exact list also catches a backup, a temporary or a lock file made beside the node.
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            c.link ? std::vector<std::string>{"HS", "node"} : std::vector<std::string>{"HS"};
        EXPECT_EQ(names, expected);

        // The storage itself never moves or replaces it either, whoever asks.
        DesktopStorage disk;
        for (const auto& step : std::vector<std::function<void()>>{
                 [&] { disk.replace(hs.string(), "x"); }, [&] { (void)disk.moveAside(hs.string(), ".bak"); },
                 [&] { disk.update(hs.string(), 10, [](const auto&) { return std::string("x"); }); }}) {
            try {
                step();
                ADD_FAILURE() << "the storage should have refused it";
            } catch (const StorageFailure& f) {
                EXPECT_TRUE(f.notRegular) << f.what();
            }
        }
        EXPECT_EQ(fs::status(node).type(), before);
        // The status of the name itself is asked, not of a target, so even a link that leads
        // nowhere would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(hs.string() + ".lock")));
    }
}

TEST_F(HighScoreFile, AnHSThatIsALinkIsReadAndSavedThroughAndTheLinkStays) {
    fs::create_directory(dir / "tables");
    const fs::path table = dir / "tables" / "mine";
    writeAll(table, defaultFile);
    fs::create_symlink(table, hs);
    load();
    enter(1, 50000, keysOf("Kim\r"));
    EXPECT_TRUE(fs::is_symlink(hs));
    // "Kim\r\n 50000 \r\n" is 14 characters: three letters, CR LF, seven for the number with its
    // blanks, CR LF.
    EXPECT_EQ(readAll(table).substr(0, 14), "Kim\r\n 50000 \r\n");
    EXPECT_TRUE(fs::exists(dir / "tables" / "mine.lock")) << "the lock is beside the table itself";

    // A link to no file yet: the table is made where it points.
    fs::remove(hs);
    fs::create_symlink(dir / "tables" / "new", hs);
    load();
    EXPECT_TRUE(fs::is_symlink(hs));
    EXPECT_EQ(readAll(dir / "tables" / "new"), defaultFile);

    // A damaged table behind the link is kept beside the table, and the player is told that place.
    writeAll(table, "damaged");
    fs::remove(hs);
    fs::create_symlink(table, hs);
    // Drops earlier notices, so the list compared below holds just those of this load.
    host.notices.clear();
    load();
    EXPECT_TRUE(fs::is_symlink(hs));
    EXPECT_EQ(readAll(dir / "tables" / "mine.bak"), "damaged");
    EXPECT_EQ(host.notices, std::vector<std::string>{"the high-score table was damaged and is replaced by a "
                                                     "new one; the old one is kept as " +
                                                     (dir / "tables" / "mine.bak").string()});
}

TEST_F(HighScoreFile, ALinkPlantedAtTheTemporaryNameIsNeverFollowed) {
    writeAll(hs, defaultFile);
    writeAll(dir / "victim", "precious");
    // A temporary's name is the table's name, ".tmp.", the process id and a number. This one uses
    // the test's own id, so it is a name that a save in this process could pick. Opening it
    // carelessly would write the table into `victim`.
    const fs::path planted = hs.string() + ".tmp." + std::to_string(::getpid()) + ".0";
    fs::create_symlink(dir / "victim", planted);
    load();
    enter(1, 50000, keysOf("Kim\r"));
    EXPECT_EQ(readAll(dir / "victim"), "precious");
    EXPECT_EQ(readAll(hs).substr(0, 14), "Kim\r\n 50000 \r\n");
    // The id in the name belongs to a running process, so the clearing of abandoned temporaries
    // must leave it alone as well.
    EXPECT_TRUE(fs::is_symlink(planted)) << "not the game's to remove";
}

TEST_F(HighScoreFile, TemporariesOfSavesThatNeverFinishedAreClearedAtTheNextSave) {
    // A process that has ended, as a copy of the game killed half-way through its save.
    const pid_t ended = ::fork();
    // _exit leaves the child at once, without flushing output buffers copied from the parent or
    // running its exit handlers.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child still holds its process id and would look alive.
    // After this the id is free, and a temporary bearing it counts as abandoned.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string abandoned = "HS.tmp." + std::to_string(ended) + ".0";
    // This has the same form but the id of the running test, so it stands for a save that is not
    // finished yet and must survive.
    const std::string underWay = "HS.tmp." + std::to_string(::getpid()) + ".9";
    writeAll(hs, defaultFile);
    writeAll(dir / abandoned, "half a ta");
    writeAll(dir / underWay, "a save under way");
    load();
    enter(1, 50000, keysOf("Kim\r"));
    EXPECT_FALSE(fs::exists(dir / abandoned));
    EXPECT_TRUE(fs::exists(dir / underWay)) << "its process is running";
}

TEST_F(HighScoreFile, APathThroughAPlainFileFailsWithItsName) {
    // A plain file stands where the path needs a directory, so HS below it can be neither read nor
    // made. Both ways in are tried: the save called directly, and the load at start-up.
    writeAll(dir / "plain", "not a directory");
    const std::string path = (dir / "plain" / "HS").string();
    try {
        saveHighScores(host.storage(), path, defaultHighScores());
        FAIL() << "the save should have failed";
    } catch (const GameFailure& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    game.highScorePath = path;
    EXPECT_THROW(load(), GameFailure);
    EXPECT_EQ(readAll(dir / "plain"), "not a directory");
}

TEST_F(HighScoreFile, AFileThatCannotBeReadFailsWithItsName) {
    // A directory fails to read for root too, whereas taking away read permission would not stop a
    // test run as root.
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
