// SPDX-License-Identifier: GPL-3.0-or-later
// The window's recording: how the run starts comes first, input is stamped with the whole millisecond the
// game reads it at, and a rewind cuts the file back to a replay of what is kept.
#include "hosts/sdl/recorder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game.hpp"
#include "hosts/headless/headless_host.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {
namespace {

// Every window run keeps its recording in the player's data folder: in these tests, one of their own.
const bool dataFolderSet = [] {
    const auto dir = std::filesystem::temp_directory_path() / "vorlane-test-data";  // kept to 50 runs
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return true;
}();

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Recorder, WritesAReplayOfWhatTheGameReadAndCutsItBackAtARewind) {
    const auto file = std::filesystem::temp_directory_path() / ("vorlane-rec-" + std::to_string(getpid()));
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
    g.clockUs = 50'000;
    r.deliverDue(g);
    r.cutAfter(g);
    r.practice(g);
    const std::string cut = readAll(file);
    std::filesystem::remove(file);
    EXPECT_TRUE(cut.ends_with("practice=no\n50 practice\n")) << cut;
    const auto replay = parseReplay(cut, "recording", error);
    ASSERT_TRUE(replay) << error << "\n" << cut;
    EXPECT_EQ(replay->start.keyboardControl, true);
    EXPECT_EQ(replay->start.soundOn, true);
    EXPECT_EQ(replay->timedEvents, 3u);
    std::vector<ReplayEvent::Kind> kinds;
    for (ReplayCursor events(*replay, ReplayCursor::Events::Timed); events.peek(); events.next())
        kinds.push_back(events.peek()->kind);
    EXPECT_EQ(kinds, (std::vector{ReplayEvent::Kind::KeyPress, ReplayEvent::Kind::Stick,
                                  ReplayEvent::Kind::Practice}));
    EXPECT_EQ(resultsFromComments(cut).size(), 1u);
}

}  // namespace
}  // namespace vorlane

namespace vorlane {
namespace {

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
    auto kept = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(replays, ec))
            names.push_back(e.path().string());
        return names;
    };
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
    FILE* pipe = popen("'" VORLANE_EXE "' --mute --record /dev/full --stop-at-ms 2000 2>&1", "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    const std::string warning =
        "vorlane: the recording /dev/full cannot be written: No space left on device; the run goes on "
        "unrecorded";
    EXPECT_NE(output.find(warning), std::string::npos) << output;
    EXPECT_EQ(output.find(warning), output.rfind(warning)) << "said once";
}

}  // namespace
}  // namespace vorlane
