// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the replay reader, through the real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/run_support.hpp"
#include "replay/replay_file.hpp"

namespace vorlane::test {

namespace {

// Past the story screen and the high scores, then the start code for room 6 at level 1: the escape and the
// gap scene begin at once.
const char* const gapSceneAtOnce =
    "100 key Enter\n200 key Space\n200 key Space\n200 key Space\n200 key 6\n300 key p\n400 key 1\n";

}  // namespace

TEST(CommandLine, HelpAndVersionSucceed) {
    const auto dir = scratchDir("help");
    const GameRun help = runGame(dir, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--replay FILE", "Keys in play", "Space      jump", "Keys of the window", "F12"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    const GameRun version = runGame(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // The version on the first line alone (scripts read it so), then the licence.
    EXPECT_EQ(version.output.substr(0, version.output.find('\n')), "vorlane " VORLANE_VERSION);
    EXPECT_NE(version.output.find("GPL-3.0-or-later"), std::string::npos);
}

// Each bounded option takes its bounds and refuses one past either.
TEST(CommandLine, BoundedOptionsTakeTheirBoundsAndNoMore) {
    struct Case {
        const char* option;
        const char* value;
        bool taken;
    };
    for (const Case& c :
         {Case{"--speed", "24", false}, Case{"--speed", "25", true}, Case{"--speed", "400", true},
          Case{"--speed", "401", false}, Case{"--scale", "0", false}, Case{"--scale", "1", true},
          Case{"--scale", "16", true}, Case{"--scale", "17", false}}) {
        std::string error;
        const auto options = parseOptions({c.option, c.value}, error);
        EXPECT_EQ(options.has_value(), c.taken) << c.option << " " << c.value << ": " << error;
    }
}

// The options --help lists are the ones docs/command-line.md's table and the man page describe: an option
// added to the reader and its help is found missing from the documents here.
TEST(CommandLine, HelpReadmeAndTheManPageListTheSameOptions) {
    auto optionsIn = [](const std::string& text, const std::regex& line, const std::regex& option) {
        std::set<std::string> found;
        std::istringstream in(text);
        for (std::string l, before; std::getline(in, l); before = l) {
            if (!std::regex_search(l, line) || (l[0] == '.' && before != ".TP")) continue;
            std::string first = l[0] == '|' ? l.substr(0, l.find('|', 1)) : l;
            first = std::regex_replace(first, std::regex(R"(\\-)"), "-");
            for (std::sregex_iterator m(first.begin(), first.end(), option), end; m != end; ++m)
                found.insert((*m)[1]);
        }
        return found;
    };
    auto readFile = [](const char* name) {
        std::ifstream in(std::filesystem::path(VORLANE_SOURCE_DIR) / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::regex option(R"((--[a-z][a-z-]*))");
    const auto help = optionsIn(usageText(), std::regex("^  --"), option);
    // The table of the program's options is the one in the "Options" section of docs/command-line.md.
    const std::string docText = readFile("docs/command-line.md");
    const std::size_t section = docText.find("\n## Options\n");
    ASSERT_NE(section, std::string::npos);
    const std::string commandLine = docText.substr(section, docText.find("\n## ", section + 1) - section);
    const auto readme = optionsIn(commandLine, std::regex("^\\| `--"), option);
    const auto man = optionsIn(readFile("dist/vorlane.6"), std::regex(R"(^\.B[IR]? .*\\-\\-)"), option);
    ASSERT_GT(help.size(), 20u);
    EXPECT_EQ(man, help);
    std::set<std::string> readmeWithoutThePages = readme;
    readmeWithoutThePages.erase("--fast");  // the browser page's own, not the program's
    EXPECT_EQ(readmeWithoutThePages, help);
}

TEST(CommandLine, BadWordsGiveOneLineAndStatusTwo) {
    const auto dir = scratchDir("usage");
    for (const char* args :
         {"--bogus", "--stop-at-ms", "--stop-at-ms -5", "--stop-after-passes x", "--speed 1000", "--scale 0",
          "--headless=yes", "--speaker loud", "--headless --stop-at-ms 10 --replay=",
          "--headless --stop-at-ms 10 --dump-state ''", "--jobs 2", "--verify x.replay --jobs 0"}) {
        const GameRun run = runGame(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.output.rfind("vorlane: ", 0), 0u) << run.output;
        EXPECT_TRUE(run.output.ends_with(" (try --help)\n")) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
}

TEST(CommandLine, MalformedReplayLineIsRefusedWithItsNumber) {
    const auto dir = scratchDir("badreplay");
    // Each case pairs a replay with the file name and line number its refusal must show.
    struct Case {
        const char* replay;
        const char* message;
    };
    for (const Case& c : {
             Case{"# fine\n\n100 key Enter\n200 key Bogus\n", "replay.txt:4:"},
             Case{"100 key Enter\n50 key x\n", "replay.txt:2:"},
             Case{"p0 key x\n", "replay.txt:1:"},
             Case{"10 stick 300 70 0\n", "replay.txt:1:"},
             Case{"10 stick 70 70 2\n", "replay.txt:1:"},
             Case{"10 jump\n", "replay.txt:1:"},
             Case{"ten key x\n", "replay.txt:1:"},
             Case{"10 key\n", "replay.txt:1:"},
             Case{"# start\n100 control keyboard\n", "replay.txt:2:"},
             Case{"0 key x\n0 sound off\n", "replay.txt:2:"},
             Case{"p1 sound off\n", "replay.txt:1:"},
             Case{"0 control mouse\n", "replay.txt:1:"},
             Case{"0 sound on\n0 sound off\n", "replay.txt:2:"},
         }) {
        // The third argument of runGame is the text the run finds as replay.txt, the name the
        // messages must repeat.
        const GameRun run = runGame(dir, "--headless --replay replay.txt", c.replay);
        EXPECT_EQ(run.status, 2) << c.replay;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.replay << " said: " << run.output;
    }
}

// Lines of any length and bytes of any kind: a line over 4 KiB is refused at its number without being read
// whole, and a bad word is shown short, with control bytes escaped.
TEST(CommandLine, LongLinesAndRawBytesAreRefusedReadably) {
    const auto dir = scratchDir("longlines");
    // The mark and 4095 letters make 4096 characters, the longest line allowed. The carriage
    // return and line feed come on top and do not count towards the limit.
    const std::string longest = "#" + std::string(4095, 'x') + "\r\n";
    GameRun run = runGame(dir, "--headless --replay replay.txt --stop-at-ms 10", longest + "5 key a\n");
    EXPECT_EQ(run.status, 0) << "a line of 4096 bytes is still a line: " << run.output.substr(0, 200);
    run = runGame(dir, "--headless --replay replay.txt", longest + "5 key " + std::string(8'000'000, 'y'));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output.rfind("replay.txt:2: ", 0), 0u) << run.output.substr(0, 200);
    EXPECT_LT(run.output.size(), 200u);

    // The explicit length of 13 keeps the NUL in the string: eight characters up to the a, the
    // NUL, the escape byte and three more. Without it the text would end at the NUL and no control
    // byte would reach the reader.
    run = runGame(dir, "--headless --replay replay.txt",
                  std::string("10 key a\0\x1b[2J", 13) + std::string(100, 'z') + "\n");
    EXPECT_EQ(run.status, 2);
    // A raw escape byte followed by [2J would clear a terminal that shows the message, so neither
    // control byte may come out as itself. The next search expects them as \x00 and \x1b.
    EXPECT_EQ(run.output.find('\0'), std::string::npos);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_NE(run.output.find("replay.txt:1: 'a\\x00\\x1b[2Jzzz"), std::string::npos) << run.output;
    EXPECT_LT(run.output.size(), 200u) << run.output;
}

// A replay is a file or a pipe: a folder or a device is refused, a FIFO is read as the file would be.
TEST(CommandLine, AReplayIsAFileOrAPipe) {
    const auto dir = scratchDir("replaykinds");
    std::filesystem::create_directory(dir / "folder");
    // All three are refused before a line is read, so the message has the program's name and the
    // path but no line number.
    for (const char* path : {"folder", "/dev/null", "missing.replay"}) {
        const GameRun run = runGame(dir, std::string("--headless --replay ") + path);
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_NE(run.output.find(std::string("vorlane: ") + path + ": cannot be read: "), std::string::npos)
            << run.output;
    }
    std::ofstream(dir / "replay.txt") << "300 quit\n";
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs in the
    // background and system returns at once. The inner sh puts that blocking open under the
    // timeout, which ends the writer if the game never opens the pipe. A status of 0 means that cd
    // and mkfifo worked. The folder name is put in single quotes and so must not contain one.
    const std::string writer =
        "cd '" + dir.string() + "' && mkfifo pipe && (timeout 30 sh -c 'cat replay.txt > pipe' &)";
    ASSERT_EQ(std::system(writer.c_str()), 0);
    const GameRun run = runGame(dir, "--headless --replay pipe --dump-state state.json");
    EXPECT_EQ(run.status, 0) << run.output;
    // The only line in the pipe is a quit at 300 ms, so this clock value shows that the line was
    // read and obeyed.
    EXPECT_EQ(field(run.read("state.json"), "clockMs"), "300");
}

TEST(CommandLine, AReplayStartsAsItsFirstLinesSay) {
    const auto dir = scratchDir("startsettings");
    // Without settings the sound is on (1) and the joystick is chosen (0), the defaults of
    // startUp. Sound off is -2, the value the menu switch also gives: -1 - 1. The last case spells
    // out the defaults, in the other order and after a comment.
    const struct {
        const char* lines;
        const char* soundOn;
        const char* keyboardControl;
    } cases[] = {
        {"", "1", "0"},
        {"0 control keyboard\n0 sound off\n", "-2", "1"},
        {"# comments may come first\n0 sound on\n0 control joystick\n", "1", "0"},
    };
    for (const auto& c : cases) {
        // The Enter key is needed: startUp sets both switches only after loadHighScores returns,
        // and that waits at its prompt for a key. Without it the dump would be made before the
        // settings took effect.
        const GameRun run =
            runGame(dir, "--headless --replay replay.txt --stop-at-ms 2000 --dump-state state.json",
                    std::string(c.lines) + "100 key Enter\n");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string state = run.read("state.json");
        EXPECT_EQ(field(state, "soundOn"), c.soundOn) << c.lines;
        EXPECT_EQ(field(state, "keyboardControl"), c.keyboardControl) << c.lines;
    }
}

TEST(CommandLine, PassAndTimeStampsMayInterleave) {
    const auto dir = scratchDir("interleave");
    // Pass stamps and time stamps are each ordered among themselves only. Here p5 is followed by
    // p3, which goes back; in the second replay p3 and p5 rise, as do 100 and 200, so the mixture
    // is accepted.
    const GameRun run =
        runGame(dir, "--headless --replay replay.txt --stop-at-ms 500 --dump-state state.json",
                "p5 key x\n100 key Enter\np3 key y\n");
    EXPECT_EQ(run.status, 2) << "pass stamps going back are refused too";
    const GameRun ok = runGame(dir, "--headless --replay replay.txt --stop-at-ms 500 --dump-state state.json",
                               "p3 key x\n100 key Enter\np5 key y\n200 quit\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
}

TEST(CommandLine, RunWithoutInputEndsTenSecondsAfterStart) {
    const auto dir = scratchDir("idle");
    const GameRun run = runGame(dir, "--headless --dump-state state.json");
    EXPECT_EQ(run.status, 0) << run.output;
    // The comma is part of the search so that the value must be 10000 exactly; 100000 or 10000.5
    // would not match. The idle time counts from the start here, as no event is ever delivered. No
    // stop was asked for, so the status is 0.
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 10000,"), std::string::npos)
        << run.read("state.json");
}

// Runs with no player and a stop they can never reach end 10 s of game time after the game was last left
// waiting, with status 3; times past a year of game time are refused before the run starts.
TEST(CommandLine, EveryHeadlessRunEnds) {
    const auto dir = scratchDir("runsend");
    // A stop after 0 passes counts as unreached although the counter stands at 0. In the third
    // case the game sits at the menu, so pass 5, which the last key waits for, never comes. A year
    // is 365 days of 86,400,000 ms, or 31,536,000,000 ms, so the last case is one millisecond too
    // late.
    const struct {
        const char* args;
        const char* replay;
        int status;
        const char* said;
    } cases[] = {
        {"--stop-after-passes 0", "", 3, "cannot reach its stop (--stop-after-passes 0)"},
        {"--stop-after-scene-passes 0", "", 3, "cannot reach its stop (--stop-after-scene-passes 0)"},
        {"--replay replay.txt --stop-after-passes 100", "100 key Enter\n200 key Space\np5 key x\n", 3,
         "cannot reach its stop"},
        {"--stop-at-ms 1125899906842624", "", 2, "a year of game time"},
        {"--replay replay.txt", "100 key Enter\n1125899906842624 key x\n", 2, "replay.txt:2:"},
        {"--replay replay.txt", "31536000001 quit\n", 2, "replay.txt:1:"},
    };
    for (const auto& c : cases) {
        const GameRun run =
            runGame(dir, std::string("--headless --dump-state state.json ") + c.args, c.replay);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.args << "\n" << run.output;
        // Runs with status 2 are refused before they start, so only the others have a state to
        // check. The bounds leave room for the case with keys, whose last delivered key at 200 ms
        // moves the end to about 10200.
        if (c.status == 3) {
            EXPECT_EQ(field(run.read("state.json"), "passes"), "0") << c.args;
            const double clockMs = std::stod(field(run.read("state.json"), "clockMs"));
            EXPECT_GE(clockMs, 10000) << c.args;
            EXPECT_LT(clockMs, 10400) << c.args;
        }
    }
    // A stop that passes can reach is reached, however far off: the game, left alone in room 1, plays on.
    const GameRun played =
        runGame(dir, "--headless --replay replay.txt --stop-after-passes 2000 --dump-state state.json",
                "100 key Enter\n200 key Space\n300 key p\n400 key 1\n");
    // The last event comes at 400 ms and the run must still end with status 0, so the idle rule
    // may not cut off a game that goes on making passes.
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_EQ(field(played.read("state.json"), "passes"), "2000");
}

TEST(CommandLine, StopAtMsAndQuitEndTheRun) {
    const auto dir = scratchDir("stops");
    GameRun run = runGame(dir, "--headless --stop-at-ms 250 --dump-state state.json");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 250,"), std::string::npos);
    // This run writes over the same state file, so the first state has to be read before it. The
    // quit line must stop the clock as exactly as the option does.
    run = runGame(dir, "--headless --replay replay.txt --dump-state state.json", "300 quit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 300,"), std::string::npos);
}

TEST(CommandLine, DumpsHaveTheirFormats) {
    const auto dir = scratchDir("dumps");
    const GameRun run = runGame(dir,
                                "--headless --stop-at-ms 50 --dump-screen screen.pgm --dump-text text.txt "
                                "--dump-sound sound.txt --dump-state state.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string pgm = run.read("screen.pgm");
    // The picture has one byte for each of 320 x 200 = 64000 pixels, with 3 as the highest value,
    // after a header of 13 bytes: 64013 in all.
    ASSERT_EQ(pgm.size(), std::string("P5\n320 200\n3\n").size() + 64000);
    EXPECT_EQ(pgm.rfind("P5\n320 200\n3\n", 0), 0u);
    const std::string text = run.read("text.txt");
    // Each of the 25 rows is 80 characters and a line end, which makes 2025 bytes.
    EXPECT_EQ(text.size(), 25u * 81u) << "the story screen is the 80-column text screen";
    const std::string state = run.read("state.json");
    for (const char* key :
         {"\"clockMs\"", "\"passes\"", "\"scenePasses\"", "\"screenMode\": \"text\"", "\"menuStatic\": false",
          "\"robotX\": [", "\"startCode\": \"\"", "\"highScores\""})
        EXPECT_NE(state.find(key), std::string::npos) << key;
}

TEST(CommandLine, KeyNamesGiveWhatThePcKeyboardGives) {
    // The bytes are a std::string because an extended key starts with NUL, which would end a C
    // string at once. The game relies on that NUL: F9 gives NUL and C, and the menu does not take
    // it for the letter C, nor the level prompt for a digit.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"p", "p"},
        {"P", "P"},
        {"3", "3"},
        {",", ","},
        {"#", "#"},
        {"Space", " "},
        {"Enter", "\r"},
        {"Esc", "\x1b"},
        {"Backspace", "\b"},
        {"Tab", "\t"},
        {"Up", {'\0', 'H'}},
        {"Down", {'\0', 'P'}},
        {"Left", {'\0', 'K'}},
        {"Right", {'\0', 'M'}},
        {"Home", {'\0', 'G'}},
        {"End", {'\0', 'O'}},
        {"PgUp", {'\0', 'I'}},
        {"PgDn", {'\0', 'Q'}},
        {"Ins", {'\0', 'R'}},
        {"Del", {'\0', 'S'}},
        {"F1", {'\0', ';'}},
        {"F2", {'\0', '<'}},
        {"F9", {'\0', 'C'}},
        {"F10", {'\0', 'D'}},
    };
    for (const auto& c : cases) {
        std::string error;
        // The reader is called directly here, without starting the game. The # case shows that the
        // mark that opens a comment line is an ordinary key after the word key.
        const auto replay = parseReplay(std::string("10 key ") + c.name + "\n", "r", error);
        // This must be an ASSERT, since the replay is dereferenced on the next lines.
        ASSERT_TRUE(replay) << c.name << ": " << error;
        ReplayCursor events(*replay, ReplayCursor::Events::All);
        ASSERT_NE(events.peek(), nullptr) << c.name;
        EXPECT_EQ(events.peek()->key().text(), c.bytes) << c.name;
    }
}

// Sixteen keys at once: the buffer takes fifteen and drops the last. The first key passes the high-score
// prompt; every S after it switches the sound at the menu, so what the switch ends at counts the S keys read.
TEST(CommandLine, KeyBufferHoldsFifteenKeysAndDropsTheRest) {
    const auto dir = scratchDir("keybuffer");
    // With 13 S keys all 14 keys fit, and 13 switches take the sound from 1 to -2. With 14 the
    // buffer is just full, and an even number of switches ends at 1. With 15 or 16 only 14 S keys
    // are kept, so the result stays 1; if the last of 15 were not dropped it would be -2.
    const struct {
        int sKeys;
        const char* soundOn;
    } cases[] = {{13, "-2"}, {14, "1"}, {15, "1"}, {16, "1"}};
    for (const auto& c : cases) {
        std::string replay = "100 key Enter\n";
        for (int i = 0; i < c.sKeys; ++i) replay += "100 key s\n";
        const GameRun run =
            runGame(dir, "--headless --replay replay.txt --stop-at-ms 3000 --dump-state state.json", replay);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(field(run.read("state.json"), "soundOn"), c.soundOn) << c.sKeys << " S keys";
    }
}

TEST(CommandLine, StopAfterScenePassesEndsRightAfterThatPass) {
    // The three Spaces and the 6 reach the menu as a start code of four characters, the longest it
    // keeps. P then leads to the level prompt, which takes the 1.
    const auto dir = scratchDir("scenepasses");
    // Pass 7 of the gap scene brings the man to the edge of the gap and starts his hop, nothing more.
    GameRun run =
        runGame(dir, "--headless --replay replay.txt --stop-after-scene-passes 7 --dump-state state.json",
                gapSceneAtOnce);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string state = run.read("state.json");
    EXPECT_EQ(field(state, "scenePasses"), "7");
    EXPECT_EQ(field(state, "playerX"), "57");
    EXPECT_EQ(field(state, "playerY"), "98");
    EXPECT_EQ(field(state, "jumpTick"), "1");
    // After the scene's last pass the game has not yet gone back to room 1.
    run = runGame(dir, "--headless --replay replay.txt --stop-after-scene-passes 140 --dump-state state.json",
                  gapSceneAtOnce);
    // The room is still 6, so the stop came before the change of room. Scene passes have a counter
    // of their own, which is why passes is 0 after 140 of them.
    ASSERT_EQ(run.status, 0) << run.output;
    state = run.read("state.json");
    EXPECT_EQ(field(state, "scenePasses"), "140");
    EXPECT_EQ(field(state, "room"), "6");
    EXPECT_EQ(field(state, "level"), "1");
    EXPECT_EQ(field(state, "men"), "3");
    EXPECT_EQ(field(state, "passes"), "0");
}

TEST(CommandLine, IdleRunEndsTenSecondsAfterTheLastEventWasDelivered) {
    const auto dir = scratchDir("idlereplay");
    for (const int when : {105, 4321}) {
        const GameRun run =
            runGame(dir, "--headless --replay replay.txt --dump-state state.json",
                    "# the high-score prompt takes it\n" + std::to_string(when) + " key Enter\n");
        ASSERT_EQ(run.status, 0) << run.output;
        const double clockMs = std::stod(field(run.read("state.json"), "clockMs"));
        // The prompt may take the key a little after its stamp, so the end is a range: for the key
        // at 105 it lies from 10105 up to, but not including, 10205.
        EXPECT_GE(clockMs, when + 10000) << "event at " << when;
        EXPECT_LT(clockMs, when + 10000 + 100) << "event at " << when;
    }
}

// A time stop is reached whatever the input: with --stop-at-ms there is no idle end, however long after the
// last event the stop comes.
TEST(CommandLine, ATimeStopPastTheIdleEndIsStillReached) {
    const auto dir = scratchDir("stoppastidle");
    const GameRun run = runGame(
        dir, "--headless --replay replay.txt --stop-at-ms 15000 --dump-state state.json", "105 key Enter\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const double clockMs = std::stod(field(run.read("state.json"), "clockMs"));
    EXPECT_GE(clockMs, 15000);
    EXPECT_LT(clockMs, 15100);
}

TEST(CommandLine, SoundDumpHasOneRequestALine) {
    const auto dir = scratchDir("sounddump");
    const GameRun run =
        runGame(dir, "--headless --replay replay.txt --stop-after-scene-passes 1 --dump-sound sound.txt",
                gapSceneAtOnce);
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream in(run.read("sound.txt"));
    const std::string n = "\\d+(\\.\\d{1,3})?";  // milliseconds or hertz, up to three decimals
    const std::regex line(n + " (tone " + n + " " + n + "|rest " + n + "|stop)");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        EXPECT_TRUE(std::regex_match(l, line)) << "'" << l << "'";
        // The time stamp is cut off, since the checks below concern only the order and content of
        // the requests.
        lines.push_back(l.substr(l.find(' ') + 1));
    }
    // P at the menu silences the title tune; the victory tune then opens with three notes of 200, 100 and
    // 200 ms at tempo 200, legato, and has a rest of a quarter.
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "stop") ++at;
    // This also guards the three look-ups below: if no stop is found, at equals the size and the
    // test ends here.
    ASSERT_LT(at + 3, lines.size()) << "no stop before the victory tune";
    // At tempo 200 a quarter lasts 60000 / 200 = 300 ms and a whole note 1200 ms, so a sixth is
    // 200 ms and a twelfth 100 ms. Legato notes sound for their full length.
    EXPECT_EQ(lines[at + 1], "tone 523 200");
    EXPECT_EQ(lines[at + 2], "tone 587 100");
    EXPECT_EQ(lines[at + 3], "tone 622 200");
    bool rest = false;
    // The search starts at the stop because the title tune has quarter rests too, and one of those
    // would prove nothing about the victory tune.
    for (std::size_t i = at; i < lines.size(); ++i) rest = rest || lines[i] == "rest 300";
    EXPECT_TRUE(rest);
}

}  // namespace vorlane::test
