// SPDX-License-Identifier: GPL-3.0-or-later
// The title scene, the menu keys and start code, the man's circuit round the title scene, and the level
// prompt.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "cli/dumps.hpp"
#include "shell/shell.hpp"
#include "support/game_harness.hpp"

namespace vorlane {
namespace {

// Keys typed one at a time, each while the game waits; the title man's position is noted at every pause, and
// a run with nothing left to type ends in RunStopped rather than hanging a test.
struct MenuHost : test::TestHost {
    // Keys still to be pressed, front first; one leaves the queue at each wait.
    std::deque<Key> typed;
    // Entry i is the man's place after i steps, since the first pause comes before he has moved:
    // entry 0 is (30, 48) after a fresh title.
    std::vector<std::pair<float, float>> figureAtPause;
    long pauses = 0;
    long polls = 0;
    // A negative value means no limit on pauses, and then the idle limit ends the run instead. Set
    // a limit only where the title animates, because the still menu makes no pauses to count.
    long stopAfterPauses = -1;
    // Counted over the whole life of the host and not reset between runs, so several idle runs in
    // one test share the 200.
    int idleWaits = 0;

    void waited(Game& g, WaitKind kind) override {
        if (kind == WaitKind::Pause) {
            ++pauses;
            figureAtPause.emplace_back(g.state.playerX, g.state.playerY);
            // The place is noted before the throw, so a limit of 10 stops at the eleventh pause
            // with eleven entries and ten steps walked.
            if (stopAfterPauses >= 0 && pauses > stopAfterPauses) throw RunStopped{};
        }
        if (kind == WaitKind::Poll) ++polls;
        if (!typed.empty()) {
            g.input.keys.push(typed.front());
            typed.pop_front();
        } else if (stopAfterPauses < 0 && ++idleWaits > 200) {
            throw RunStopped{};
        }
    }
};

struct Menu : ::testing::Test {
    MenuHost host;
    Game game{host};
    GameState& state = game.state;
    SoundLog sound;

    // Brings up just what the title and menu need, without running startUp and its prompt. The
    // second clear gives each test an empty screen whatever the sprite building drew.
    Menu() {
        game.sound.sinks.push_back(&sound);
        setGraphicsMode(game.screen);
        clearScreen(game.screen);
        buildSprites(game);
        loadLevelTables(game.cursor, game.tables);
        clearScreen(game.screen);
    }

    // Both forms add to the end of the queue, so a text followed by esc is pressed in that order.
    void type(std::initializer_list<Key> keys) { host.typed.insert(host.typed.end(), keys); }
    void type(const std::string& text) {
        for (char c : text) host.typed.push_back(Key::character(c));
    }
    // The still menu (after a first game) with `keys` typed; where the loop leads.
    std::optional<Stage> staticMenu(const std::string& keys) {
        game.menuStatic = true;
        showMenu(game);
        type(keys);
        return runLoop();
    }
    // The stage the menu hands on to; nothing when the run was stopped while the menu only waited.
    std::optional<Stage> runLoop() {
        try {
            return menuLoop(game);
        } catch (const RunStopped&) {
            return std::nullopt;
        }
    }
    // Rows and columns count from 1 as in cellAt, and the width follows the current screen mode.
    std::string row(int r) const {
        std::string out;
        for (int c = 1; c <= game.screen.columns(); ++c) out += game.screen.cellAt(r, c);
        return out;
    }
    // The column counts from 1 but substr from 0: text(1, 20, 7) skips 19 characters and reads
    // columns 20 to 26.
    std::string text(int r, int c, std::size_t n) const {
        return row(r).substr(static_cast<std::size_t>(c - 1), n);
    }
};

// Put last in a key list, it makes menuLoop return TextModeExit, so a test can look at the state
// without running into the idle limit.
const Key esc = Key::character(27);

TEST_F(Menu, TitleSceneAndMenuLines) {
    EXPECT_EQ(showTitle(game), Stage::MenuLoop);
    EXPECT_EQ(text(1, 20, 7), "vorlane");
    EXPECT_EQ(text(2, 20, 5), "  tev");
    EXPECT_EQ(text(20, 10, 16), "P   -  Play game");
    EXPECT_EQ(text(21, 10, 21), "S   -  Play Sound on ");
    EXPECT_EQ(text(22, 10, 23), "C   -  Joystick Control");
    EXPECT_EQ(text(23, 10, 23), "V   -  View High Scores");
    EXPECT_EQ(text(24, 8, 20), "`esc' -  Exit to DOS");
    EXPECT_EQ(game.screen.cursorRow, 1);
    EXPECT_EQ(game.screen.cursorColumn, 1);
    EXPECT_FALSE(game.screen.cursorVisible);

    // The scene: slide, ladder rails and rungs, lift shaft, and the platform waiting at x 131.
    EXPECT_EQ(pixelColour(game.screen, 50, 61), 2);
    EXPECT_EQ(pixelColour(game.screen, 83, 88), 2);
    for (int y = 91; y <= 112; ++y) {
        EXPECT_EQ(pixelColour(game.screen, 251, y), 1) << "left rail at y " << y;
        EXPECT_EQ(pixelColour(game.screen, 257, y), 1) << "right rail at y " << y;
        // The middle column is set only on rungs: rows 91, 94 and so on to 112, eight in all.
        EXPECT_EQ(pixelColour(game.screen, 254, y), (y - 91) % 3 == 0 ? 1 : 0) << "rung at y " << y;
    }
    EXPECT_EQ(pixelColour(game.screen, 0, 80), 2);
    EXPECT_EQ(pixelColour(game.screen, 15, 80), 2);
    EXPECT_EQ(pixelColour(game.screen, 131, 90), 3);
    // The platform is 15 pixels wide, so from x 131 its right edge is 131 + 14 = 145; its lower
    // row has only the two ends set.
    EXPECT_EQ(pixelColour(game.screen, 145, 91), 3);
    EXPECT_EQ(pixelColour(game.screen, 53, 146), 3);
    EXPECT_EQ(state.moverX1, 131);
    EXPECT_EQ(std::make_pair(state.playerX, state.playerY), std::make_pair(30.0f, 48.0f));
}

TEST_F(Menu, TheTitleTunePlaysWhateverTheSoundSettingAndAnyMenuKeyStopsIt) {
    // -2 is the setting for sound off; the tune must be queued all the same.
    state.soundOn = -2;
    now(showTitle(game));
    const std::size_t queued = sound.entries.size();
    EXPECT_GT(queued, 40u) << "the four texts of the tune were queued";
    type({Key::character('c'), esc});
    EXPECT_EQ(runLoop(), Stage::TextModeExit);
    ASSERT_GT(sound.entries.size(), queued);
    // Index `queued` is the first entry after the title's own, so the stop must come before any
    // other sound the key causes.
    EXPECT_EQ(sound.entries[queued].kind, SoundEntry::Kind::Stop);
}

TEST_F(Menu, StartCodeCollection) {
    const Key left = Key::extended('K');
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::string code;
    };
    const auto chars = [](const std::string& s) {
        std::vector<Key> out;
        for (char c : s) out.push_back(Key::character(c));
        return out;
    };
    // The fifth character is itself dropped: in "1234567" the 5 empties "1234", and 6 and 7 start
    // the next code. An extended key adds a zero character and its letter, so two of them and an
    // `a' make 2 + 2 + 1 = 5. The expected string with a zero inside needs its explicit length, or
    // it would end after the first letter.
    std::vector<Case> cases = {
        {"four characters are kept", chars("   3"), "   3"},
        {"a fifth empties the code", chars("   3x"), ""},
        {"collection starts again after emptying", chars("1234567"), "67"},
        {"S empties it", chars("  2s"), ""},
        {"C empties it", chars("  2C"), ""},
        {"an extended key counts both its characters",
         {Key::character('a'), left, Key::character('b')},
         std::string("a\0Kb", 4)},
        {"two extended keys and a character are five", {left, left, Key::character('a')}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.menuStatic = true;
        // Showing the menu empties the code, so nothing is carried over from the case before.
        showMenu(game);
        host.typed.assign(c.keys.begin(), c.keys.end());
        host.typed.push_back(esc);
        EXPECT_EQ(runLoop(), Stage::TextModeExit);
        EXPECT_EQ(state.startCode, c.code);
    }
}

TEST_F(Menu, PKeepsTheStartCodeAndEveryMenuShowingEmptiesIt) {
    // The P that starts the game is not counted as a fifth character, which would have emptied the
    // code.
    EXPECT_EQ(staticMenu("   4p"), Stage::LevelChoice);
    EXPECT_EQ(state.startCode, "   4");
    showMenu(game);
    EXPECT_EQ(state.startCode, "");
}

TEST_F(Menu, SoundAndControlSwitches) {
    game.menuStatic = true;
    showMenu(game);
    type("S");
    type({esc});
    runLoop();
    // -2 is 1 with every bit turned, and turning them again gives 1, so the second press restores
    // the first value.
    EXPECT_EQ(state.soundOn, -2);
    EXPECT_EQ(text(21, 10, 21), "S   -  Play Sound off");
    // The menu is not shown again between runs, so the changed line must be written by the key
    // handling itself.
    type("s");
    type({esc});
    runLoop();
    EXPECT_EQ(state.soundOn, 1);
    // The space after "on" matters: it covers the last letter of "off".
    EXPECT_EQ(text(21, 10, 21), "S   -  Play Sound on ");

    type("C");
    type({esc});
    runLoop();
    EXPECT_EQ(state.keyboardControl, 1);
    EXPECT_EQ(text(22, 10, 23), "C   -  Keyboard Control");
    type("c");
    type({esc});
    runLoop();
    EXPECT_EQ(state.keyboardControl, 0);
    EXPECT_EQ(text(22, 10, 23), "C   -  Joystick Control");
    EXPECT_EQ(text(24, 8, 20), "`esc' -  Exit to DOS");
}

TEST_F(Menu, PlayAndViewStopTheAnimationForGood) {
    for (const auto& [key, next] :
         {std::pair{'P', Stage::LevelChoice}, std::pair{'v', Stage::ShowHighScores}}) {
        // The round before left this true, which would keep the next title from animating.
        game.menuStatic = false;
        now(showTitle(game));
        type(std::string(1, key));
        EXPECT_EQ(runLoop(), next);
        EXPECT_TRUE(game.menuStatic);
    }
}

TEST_F(Menu, SAndCDuringTheAnimationLetItGoOn) {
    now(showTitle(game));
    type("sC");
    host.stopAfterPauses = 10;
    runLoop();
    EXPECT_EQ(state.soundOn, -2);
    EXPECT_EQ(state.keyboardControl, 1);
    // One step per empty poll; the two keys took two polls of their own.
    EXPECT_EQ(state.playerX, 30 + 10);
    EXPECT_EQ(state.playerY, 48);
}

TEST_F(Menu, TheStillMenuWaitsWithoutAnimatingAndLeavesTheScreenBehindAlone) {
    fillBox(game.screen, 0, 0, 319, 140, 2);
    game.menuStatic = true;
    showMenu(game);
    // Taken after the menu is drawn, so the comparison covers the waiting alone; the check at (10,
    // 10) covers what showMenu left standing.
    const auto before = game.screen.pixels;
    state.playerX = 100;
    EXPECT_EQ(runLoop(), std::nullopt);  // nothing typed: the loop only waited
    EXPECT_EQ(host.pauses, 0);
    EXPECT_GT(host.polls, 100);
    EXPECT_EQ(state.playerX, 100);
    EXPECT_EQ(game.screen.pixels, before);
    EXPECT_EQ(pixelColour(game.screen, 10, 10), 2);
}

TEST_F(Menu, TheTitleManWalksOneCircuitBackToHisStart) {
    now(showTitle(game));
    // The picture before the first step, kept for comparison after the replay.
    const auto start = game.screen.pixels;
    host.stopAfterPauses = 2000;
    runLoop();
    const auto& path = host.figureAtPause;
    // Find his return to (30, 48), where a circuit ends.
    std::size_t circuit = 0;
    // Starts at 1 because entry 0 is the start itself and would match at once.
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i] == std::make_pair(30.0f, 48.0f)) {
            circuit = i;
            break;
        }
    // The legs add up at one pixel a step, the slide going diagonally: 20 + 30 + 171 + 30 + 247 +
    // 60 + 26 = 584.
    ASSERT_EQ(circuit, 584u) << "steps in one circuit";
    // The corners of his way, in order: foot of the slide, top of the ladder, its foot, the shaft, its top.
    const std::pair<float, float> corners[] = {{50, 48}, {80, 78}, {251, 78}, {251, 108}, {4, 108}, {4, 48}};
    // Not reset between corners: each search goes on from the last match, so corners passed in the
    // wrong order fail.
    std::size_t at = 0;
    for (const auto& corner : corners) {
        while (at < circuit && path[at] != corner) ++at;
        EXPECT_LT(at, circuit) << "never passed (" << corner.first << ", " << corner.second << ")";
    }
    // Replay the circuit from a fresh title to see the platform and the screen as he arrives back.
    host.figureAtPause.clear();
    // The limit is compared with the running total, so the first run's pauses must not count here.
    host.pauses = 0;
    clearScreen(game.screen);
    now(showTitle(game));
    host.stopAfterPauses = static_cast<long>(circuit);
    runLoop();
    EXPECT_EQ(std::make_pair(state.playerX, state.playerY), std::make_pair(30.0f, 48.0f));
    EXPECT_EQ(state.moverX1, 131);
    // Compared inside EXPECT_TRUE so that a failure does not print both pixel arrays.
    EXPECT_TRUE(game.screen.pixels == start) << "the screen is as it was when the circuit began";
}

TEST_F(Menu, ThePlatformCarriesTheManAndStopsAt185) {
    now(showTitle(game));
    // Far enough for the ride to be over: 251 steps bring him to the ladder's foot at (251, 108),
    // and 49 more to x 202.
    host.stopAfterPauses = 300;
    runLoop();
    EXPECT_EQ(state.moverX1, 185);
    EXPECT_EQ(pixelColour(game.screen, 185, 90), 3);
    EXPECT_EQ(pixelColour(game.screen, 199, 91), 3);
    EXPECT_EQ(pixelColour(game.screen, 140, 90), 0) << "the platform has left its start";
}

TEST_F(Menu, LevelPromptTakesOnlyTheDigitsOneToFive) {
    // 0 and 6 lie just outside the range; the letter and the extended key are not digits at all.
    type({Key::character('0'), Key::character('6'), Key::character('a'), Key::extended('O'),
          Key::character('3')});
    EXPECT_EQ(levelChoice(game), Stage::StartGame);
    EXPECT_EQ(state.level, 3);
    EXPECT_EQ(text(23, 4, 32), "(Can you find the Special room?)");
    // Only the accepted digit is echoed; the four refused keys leave no mark on the prompt.
    EXPECT_EQ(text(12, 14, 14), "Level (1-5)?3 ");
    EXPECT_EQ(game.screen.cursorRow, 13);
    EXPECT_EQ(game.screen.cursorColumn, 1);
    EXPECT_TRUE(host.typed.empty());
}

}  // namespace
}  // namespace vorlane
