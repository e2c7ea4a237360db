// SPDX-License-Identifier: GPL-3.0-or-later
// The window's recording: how the run starts comes first, input is stamped with the whole millisecond the
// game reads it at, and a rewind cuts the file back to a replay of what is kept. Each run gets a file of its
// own, a full disk leaves whole lines, and pruning removes only the game's own old recordings.
#include "hosts/sdl/recorder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game/game.hpp"
#include "hosts/headless/headless_host.hpp"
#include "replay/replay_file.hpp"
#include "scoring/high_scores.hpp"
#include "support/child_process.hpp"

namespace vorlane {
namespace {

// Every window run keeps its recording in the player's data folder: in these tests, one of their own.
const bool dataFolderSet = [] {
    const auto dir = std::filesystem::temp_directory_path() / "vorlane-test-data";  // kept to 50 runs
    // This runs while the program's globals are being set up, before the first test. Programs
    // started through popen inherit the variable, unless a test puts its own XDG_DATA_HOME in
    // front of the command.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return true;
}();

// A file that cannot be opened gives an empty string, so a missing recording shows up as a failed
// text comparison in the caller.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Recorder, WritesAReplayOfWhatTheGameReadAndCutsItBackAtARewind) {
    // The process id keeps test programs running at the same time out of each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("vorlane-rec-" + std::to_string(getpid()));
    HeadlessHost host;
    Game g(host);
    g.start.keyboardControl = 1;
    g.highScores = defaultHighScores();
    Recorder r;
    std::string error;
    ASSERT_TRUE(r.open(file.string(), error)) << error;
    r.begin(g, "2026-12-23 21:40:05");
    // Stamps are rounded up to the next whole millisecond: a key at 40,400 us becomes 41 ms and is
    // held until the clock reaches 41,000 us. The live game thus reads it at the very time a
    // replay will deliver it. A time already whole, such as the 90,000 us further down, keeps its
    // value.
    g.clockUs = 40'400;
    r.key(g, Key::character('p'));
    r.deliverDue(g);
    EXPECT_TRUE(g.input.keys.pop().empty()) << "stamped 41 ms: not read at 40.4 ms";
    g.clockUs = 41'000;
    r.deliverDue(g);
    EXPECT_EQ(g.input.keys.pop(), Key::character('p'));
    r.stick(g, 140, 70, false);
    r.result(GameResult{1, 3, 41, 250, 1, 0, "over", 4, false}, g.clockUs);
    g.clockUs = 90'000;
    r.key(g, Key::character('x'));
    r.stick(g, 140, 70, false);  // unchanged: not written

    // The recorder is still open here, so each line must have reached the file by the time the
    // call that wrote it returned.
    const std::string whole = readAll(file);
    EXPECT_NE(whole.find("0 control keyboard\n0 sound on\n"), std::string::npos) << whole;
    EXPECT_NE(whole.find("# table rank=1 score=10000 name=\"   \"\n"), std::string::npos) << whole;
    EXPECT_NE(
        whole.find("41 key p\n41 stick 140 70 0\n# result game=1 pass=3 ms=41 score=250 level=1 rooms=0 "
                   "end=over rank=4 practice=no\n90 key x\n"),
        std::string::npos)
        << whole;

    // A rewind to 50 ms: the run played again delivered what was due by then, and the rest goes.
    r.restart();
    // The order matters. Delivering at 50 ms hands over the key and stick stamped 41, the cut then
    // drops the key at 90, and only after that is the practice line added, so it ends the file
    // with its stamps still rising.
    g.clockUs = 50'000;
    r.deliverDue(g);
    r.cutAfter(g);
    r.practice(g);
    const std::string cut = readAll(file);
    // Removed before the checks, so that a failing ASSERT leaves nothing behind.
    std::filesystem::remove(file);
    EXPECT_TRUE(cut.ends_with("practice=no\n50 practice\n")) << cut;
    const auto replay = parseReplay(cut, "recording", error);
    ASSERT_TRUE(replay) << error << "\n" << cut;
    EXPECT_EQ(replay->start.keyboardControl, true);
    EXPECT_EQ(replay->start.soundOn, true);
    // The key, the stick and the practice mark. The two lines at time 0 became start settings, and
    // the result is a comment, which the replay does not count as an event.
    EXPECT_EQ(replay->timedEvents, 3u);
    std::vector<ReplayEvent::Kind> kinds;
    for (ReplayCursor events(*replay, ReplayCursor::Events::Timed); events.peek(); events.next())
        kinds.push_back(events.peek()->kind);
    EXPECT_EQ(kinds, (std::vector{ReplayEvent::Kind::KeyPress, ReplayEvent::Kind::Stick,
                                  ReplayEvent::Kind::Practice}));
    EXPECT_EQ(resultsFromComments(cut).size(), 1u);
}

// A rewind that lands exactly on an event's moment keeps the event (the run played again read it); one a
// microsecond earlier drops it.
TEST(Recorder, ARewindCutKeepsWhatIsDueAtTheMomentItLandsOn) {
    struct Case {
        std::int64_t cutUs;
        const char* tail;  // the file's end after the cut and the practice line
    };
    for (const Case& c :
         {Case{41'000,
               "41 key p\n41 stick 140 70 0\n# result game=1 pass=3 ms=41 score=250 level=1 "
               "rooms=0 end=over rank=4 practice=no\n41 practice\n"},
          Case{40'999, "then what the player did\n41 practice\n"},
          Case{90'000, "practice=no\n90 key x\n90 practice\n"}, Case{89'999, "practice=no\n90 practice\n"}}) {
        const auto file =
            std::filesystem::temp_directory_path() / ("vorlane-cut-" + std::to_string(getpid()));
        HeadlessHost host;
        Game g(host);
        g.start.keyboardControl = 1;
        g.highScores = defaultHighScores();
        Recorder r;
        std::string error;
        ASSERT_TRUE(r.open(file.string(), error)) << error;
        r.begin(g, "2026-12-23 21:40:05");
        g.clockUs = 40'400;
        r.key(g, Key::character('p'));
        r.stick(g, 140, 70, false);
        if (c.cutUs >= 41'000) r.result(GameResult{1, 3, 41, 250, 1, 0, "over", 4, false}, 41'000);
        g.clockUs = 90'000;
        r.key(g, Key::character('x'));

        r.restart();
        g.clockUs = c.cutUs;
        r.deliverDue(g);
        r.cutAfter(g);
        r.practice(g);
        const std::string cut = readAll(file);
        std::filesystem::remove(file);
        EXPECT_TRUE(cut.ends_with(c.tail)) << c.cutUs << ":\n" << cut;
        EXPECT_TRUE(parseReplay(cut, "recording", error)) << error;
    }
}

std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorlane-recorder-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Two windows started in the same second each write a file of their own; a name already taken, even by a link
// to no file, is never opened.
TEST(Recorder, EveryRunGetsAFileOfItsOwnAndNoLinkIsFollowed) {
    const auto dir = scratch("own");
    HeadlessHost host;
    Game g(host);
    g.highScores = defaultHighScores();
    std::string error;
    Recorder first, second;
    // Retried when the second ticked over between the two: the point is two runs of one second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        Recorder a, b;
        ASSERT_TRUE(a.openNewRun(dir.string(), error)) << error;
        ASSERT_TRUE(b.openNewRun(dir.string(), error)) << error;
        if (!b.path().ends_with("-2.replay")) continue;
        EXPECT_EQ(b.path(), a.path().substr(0, a.path().size() - 7) + "-2.replay");
        a.begin(g, "first");
        b.begin(g, "second");
        EXPECT_NE(readAll(a.path()).find("# started first\n"), std::string::npos);
        EXPECT_NE(readAll(b.path()).find("# started second\n"), std::string::npos);
        EXPECT_EQ(readAll(a.path()).find("second"), std::string::npos) << "one run a file";
        break;
    }
    RecordingFile file;
    const auto planted = dir / "planted.replay";
    std::filesystem::create_symlink(dir / "victim", planted);
    EXPECT_EQ(file.create(planted.string(), error), RecordingFile::Created::Taken);
    EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
    std::filesystem::remove_all(dir);
}

// A disk that fills up leaves a recording that ends with a whole line, which replays; the failure is said
// once. The disk is a file-size limit (in a child process of its own), and a small file system of the test's
// own where it may mount one (as root).
TEST(Recorder, AFullDiskLeavesOnlyWholeLines) {
    struct Case {
        const char* what;
        bool smallDisk;  // else a file-size limit
        const char* reason;
    };
    for (const Case& c : {Case{"a file-size limit", false, "File too large"},
                          Case{"a full file system", true, "No space left on device"}}) {
        SCOPED_TRACE(c.what);
        const auto dir = scratch("full");
        const auto disk = dir / "disk";
        std::filesystem::create_directories(disk);
        if (c.smallDisk &&
            std::system(
                ("mount -t tmpfs -o size=16k vorlane-test '" + disk.string() + "' 2>/dev/null").c_str()) !=
                0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": no file system can be mounted here (not root)\n";
            std::filesystem::remove_all(dir);
            continue;
        }
        const auto file = disk / "run.replay";
        const auto said = dir / "said.txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            std::freopen(said.c_str(), "w", stderr);
            const rlimit limit{1001, 1001};  // within a line
            if (!c.smallDisk) setrlimit(RLIMIT_FSIZE, &limit);
            RecordingFile out;
            std::string error;
            if (!out.open(file.string(), error)) _exit(3);
            out.write("0 control keyboard\n");
            for (int ms = 100; ms < 1'000'000; ms += 100) out.write(std::to_string(ms) + " key Right\n");
            std::fclose(stderr);
            _exit(out.active() ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string text = readAll(file);
        if (c.smallDisk) std::system(("umount '" + disk.string() + "'").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the writes should have met the disk's end";
        EXPECT_GT(text.size(), 900u);
        EXPECT_TRUE(text.ends_with(" key Right\n")) << text.substr(text.size() - 20);
        std::string error;
        EXPECT_TRUE(parseReplay(text, "run", error)) << error;
        EXPECT_EQ(readAll(said), "vorlane: the recording " + file.string() +
                                     " cannot be written: " + c.reason + "; the run goes on unrecorded\n");
        std::filesystem::remove_all(dir);
    }
}

// A recording's head as the recorder writes it, started at the time its name says.
std::string recordingStarted(const std::string& stamp, bool ranked) {
    HighScoreTable table = defaultHighScores();
    std::string text = recordingHeader(stamp, "sound=on control=keyboard", table) + "0 control keyboard\n";
    text += "100 key Enter\n" + resultComment(GameResult{1, 3, 41, 250, 1, 0, "over", ranked ? 4 : 0, false});
    return text;
}

TEST(Recorder, PruningRemovesOnlyTheGamesOwnOldRecordingsAndNeverTheRunBeingWritten) {
    const auto dir = scratch("prune");
    auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    // Fifty-two runs of the game's own, a minute apart, the oldest three with a ranked one among them.
    std::vector<std::string> runs;
    for (int i = 0; i < 52; ++i) {
        char name[64], stamp[64];
        std::snprintf(name, sizeof name, "2026-12-23_%02d-%02d-00.replay", 10 + i / 60, i % 60);
        std::snprintf(stamp, sizeof stamp, "2026-12-23 %02d:%02d:00", 10 + i / 60, i % 60);
        put(name, recordingStarted(stamp, i == 1));
        runs.push_back(name);
    }
    put("2026-12-23_09-00-00-2.replay", recordingStarted("2026-12-23 09:00:00", false));  // the oldest: goes
    // What the game did not write, or cannot tell it wrote, stays however old its name.
    const std::vector<std::string> others = {
        "friend-run-01.replay",          // a name of the player's
        "0-first-ever.replay",           // likewise
        "1999-12-31_23-59-59.replay",    // a run's name, but a replay written by hand
        "2000-01-01_00-00-00.replay",    // a recording renamed: it says it started at another time
        "2000-01-01_00-00-01.replay",    // a link to a recording
        "2000-01-01_00-00-02-1.replay",  // no name the game makes
        "2000-01-01_00-00-03.replay",    // far larger than any run's recording: neither read nor removed
    };
    put(others[0], recordingStarted("2000-01-01 00:00:00", false));
    put(others[1], "100 key Enter\n");
    put(others[2], "100 key Enter\n");
    put(others[3], recordingStarted("2026-12-23 10:00:00", false));
    std::filesystem::create_symlink(dir / runs[0], dir / others[4]);
    put(others[5], recordingStarted("2000-01-01 00:00:02", false));
    put(others[6], recordingStarted("2000-01-01 00:00:03", false));
    std::filesystem::resize_file(dir / others[6], 3ull << 30);  // sparse: no disk is used
    // The run now being written, its clock a day behind every other: not among the old ones to remove.
    put("2026-12-22_10-00-00.replay", recordingStarted("2026-12-22 10:00:00", false));

    pruneRuns(dir.string(), 50, (dir / "2026-12-22_10-00-00.replay").string());

    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    expected.push_back("2026-12-22_10-00-00.replay");
    expected.push_back(runs[1]);  // ranked
    expected.insert(expected.end(), runs.begin() + 2, runs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane

namespace vorlane {
namespace {

// The assignments in environment stand before the command, so the shell sets them for that one
// run. Reading to the end and then closing the pipe waits for the program to finish, so its files
// can be examined on return. If the pipe cannot be opened the result is empty.
std::string runWindow(const std::string& environment, const std::string& args) {
    FILE* pipe = popen((environment + " '" VORLANE_EXE "' --mute " + args + " 2>&1").c_str(), "r");
    std::string output;
    char buf[4096];
    for (std::size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    if (pipe) pclose(pipe);
    return output;
}

TEST(Recorder, EveryRunIsKeptInThePlayersFolderUnlessTheSettingsSayNot) {
    const auto home = std::filesystem::temp_directory_path() / ("vorlane-keep-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::ofstream(home / "off.ini") << "[play]\nkeep-runs = off\n";
    std::ofstream(home / "on.ini") << "";
    const std::string environment = "XDG_DATA_HOME='" + home.string() + "'";
    const auto replays = home / "vorlane" / "replays";
    // With the error code, a folder that does not exist lists as empty instead of throwing, which
    // is what a run that keeps nothing may leave.
    auto kept = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(replays, ec))
            names.push_back(e.path().string());
        return names;
    };
    // The run with keeping off goes first in the shared folder, so the single file found after the
    // second run must be that run's. Its settings file is empty, which shows that keeping is the
    // default.
    runWindow(environment, "--config '" + (home / "off.ini").string() + "' --stop-at-ms 200");
    EXPECT_TRUE(kept().empty());
    const std::string output =
        runWindow(environment, "--config '" + (home / "on.ini").string() + "' --stop-at-ms 200");
    ASSERT_EQ(kept().size(), 1u) << output;
    std::ifstream in(kept()[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().starts_with("# vorlane recording\n# version vorlane ")) << text.str();
    std::filesystem::remove_all(home);
}

TEST(Recorder, ARecordingThatCannotBeWrittenIsSaidOnceWithTheReason) {
    // On Linux /dev/full opens normally but fails each write with "No space left on device", so
    // the error comes up during the run and not at opening.
    FILE* pipe = popen("'" VORLANE_EXE "' --mute --record /dev/full --stop-at-ms 2000 2>&1", "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    // A lost recording must not fail the run: the exit status is still 0.
    EXPECT_EQ(pclose(pipe), 0) << output;
    const std::string warning =
        "vorlane: the recording /dev/full cannot be written: No space left on device; the run goes on "
        "unrecorded";
    EXPECT_NE(output.find(warning), std::string::npos) << output;
    // The first and the last place the warning is found are the same, so it occurs once. The check
    // before it rules out that both searches found nothing.
    EXPECT_EQ(output.find(warning), output.rfind(warning)) << "said once";
}

// --record into what it must not or cannot write: the run goes on unrecorded, said with the reason, and
// never waits for a pipe's reader.
TEST(Recorder, ARecordingIntoTheTableOrAPipeNobodyReadsIsRefusedWithTheReason) {
    const auto dir = std::filesystem::temp_directory_path() / ("vorlane-refuse-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string table = "A\r\n 5 \r\nB\r\n 4 \r\nC\r\n 3 \r\nD\r\n 2 \r\nE\r\n 1 \r\n";
    std::ofstream(dir / "HS", std::ios::binary) << table;
    std::filesystem::create_symlink(dir / "HS", dir / "link-to-HS");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    const std::string hs = (dir / "HS").string();
    struct Case {
        std::string record, said;
    };
    const Case cases[] = {
        {hs, "vorlane: not recording: " + hs + " is the high-score table"},
        {(dir / "link-to-HS").string(),
         "vorlane: not recording: " + (dir / "link-to-HS").string() + " is the high-score table"},
        {(dir / "pipe").string(), "vorlane: not recording: " + (dir / "pipe").string() +
                                      ": cannot be written: no program is reading the pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string output = runWindow(
            "XDG_DATA_HOME='" + dir.string() + "'",
            "--config /dev/null --scores '" + hs + "' --record '" + c.record + "' --stop-at-ms 200");
        EXPECT_NE(output.find(c.said + "\n"), std::string::npos) << output;
        EXPECT_EQ(readAll(dir / "HS"), table);
    }
    std::filesystem::remove_all(dir);
}

// Asked to stop from outside, by SIGTERM or by a terminal closed under it (SIGHUP), a window run ends as if
// its window were closed: the recording gets its close, and the dumps are written.
TEST(Recorder, AClosedTerminalEndsTheRunAsAStopDoes) {
    const auto dir = std::filesystem::temp_directory_path() / ("vorlane-hangup-" + std::to_string(getpid()));
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string record = (dir / "run.replay").string(), dump = (dir / "state.json").string();
        const std::string out = (dir / "out.txt").string(), hs = (dir / "HS").string();
        const pid_t game = fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(out.c_str(), "a", stderr);
            std::signal(SIGHUP, SIG_DFL);
            execl(VORLANE_EXE, VORLANE_EXE, "--mute", "--config", "/dev/null", "--scores", hs.c_str(),
                  "--record", record.c_str(), "--dump-state", dump.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the run has begun its recording (its table loaded), the signal comes.
        for (int i = 0; i < 1000 && readAll(record).find("# game time") == std::string::npos; ++i)
            usleep(10'000);
        usleep(200'000);
        kill(game, sig);
        int status = 0;
        if (!test::endedWithin(game, status, 10'000)) FAIL() << "the run did not end";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << readAll(out);
        EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(out);
        const std::string recording = readAll(record);
        EXPECT_NE(recording.find(" quit\n"), std::string::npos) << recording;
        EXPECT_NE(readAll(dump).find("\"passes\""), std::string::npos) << "the dump is written";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane
