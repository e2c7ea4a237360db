// A recording says first how its run started, so that it replays to the same game anywhere.
#include "hosts/sdl/recorder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/replay.hpp"

namespace vorlane {
namespace {

TEST(Recorder, StartSettingsComeBeforeEveryEventOrNotAtAll) {
    const auto file = std::filesystem::temp_directory_path() / ("vorlane-start-" + std::to_string(getpid()));
    {
        Recorder r;
        std::string error;
        ASSERT_TRUE(r.open(file.string(), error)) << error;
        EXPECT_TRUE(r.startSettings(true, false));
        r.key(40'000, Key::character('p'));
        EXPECT_FALSE(r.startSettings(false, true)) << "too late once an event is written";
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    std::string error;
    const auto replay = parseReplay(text.str(), "recording", error);
    ASSERT_TRUE(replay) << error << "\n" << text.str();
    EXPECT_EQ(replay->start.keyboardControl, true);
    EXPECT_EQ(replay->start.soundOn, false);
    ASSERT_EQ(replay->timed.size(), 1u);
}

}  // namespace
}  // namespace vorlane
