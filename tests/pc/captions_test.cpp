// SPDX-License-Identifier: GPL-3.0-or-later
// Captions: the tunes that carry news are told by their notes, whatever the music state before them, shown
// while they sound and cut where the sound is cut; other sounds have none.
#include "pc/captions.hpp"

#include <gtest/gtest.h>

#include "pc/pace.hpp"
#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane {
namespace {

struct CaptionGame : testing::Test {
    test::TestHost host;
    Game g{host};
    test::ToneLog speaker;
    Captions captions{&speaker};
    CaptionGame() { g.sound.sinks.push_back(&captions); }
};

TEST_F(CaptionGame, TheOxygenWarningAndAKeyTakenAreCaptionedWhileTheySound) {
    // The title tune first, as in every run: it leaves legato and tempo 200 to what follows, and has no
    // caption.
    for (const char* t :
         {"MBMLT200O3C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12C4P4",
          "C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12F4P4", "G6B-12B6G12B-6B12B-6G12F6A-12A6F12A-6A12A-6F8",
          "C6D12E-6E12G6E12E-6D12C4P4O5C4MN"})
        playMusic(g, t);
    for (double us = 0; us < 12e6; us += 50'000) EXPECT_EQ(captions.at(us), "") << us;
    const std::size_t before = speaker.entries.size();
    struct Case {
        const char* music;
        const char* caption;
        double lastsUs;  // the tune's length, its last eighth of rest with it
    };
    const Case cases[] = {
        {"MBO3G8G8G8G8", "Oxygen low", 4 * 150'000},  // four eighths at tempo 200
        {"MBO3L32CFAO4C8", "Key taken", 3 * 37'500 + 150'000},
    };
    for (const Case& c : cases) {
        g.clockUs += 20'000'000;  // long after the sound before it
        playTone(g, 40, 0.1);     // a footstep just before: no caption of its own
        playMusic(g, c.music);
        // Four notes, each a tone and the rest of normal articulation: the first tone's start.
        const double from = speaker.entries[speaker.entries.size() - 8].startUs;
        EXPECT_EQ(captions.at(from - 1), "") << c.caption;
        EXPECT_EQ(captions.at(from), c.caption);
        EXPECT_EQ(captions.at(from + c.lastsUs - 20'000), c.caption) << "the last note sounds";
        EXPECT_EQ(captions.at(from + c.lastsUs + 1), "") << c.caption;
    }
    EXPECT_GT(speaker.entries.size(), before) << "the speaker still hears everything";

    // Silenced halfway (the bonus count's stop), the caption goes with the sound.
    g.clockUs += 20'000'000;
    const double from = static_cast<double>(g.clockUs);
    playMusic(g, "MBO3G8G8G8G8");
    g.clockUs += 200'000;
    playTone(g, 200, 0);
    EXPECT_EQ(captions.at(from + 100'000), "Oxygen low");
    EXPECT_EQ(captions.at(from + 300'000), "");
    captions.clear();
    EXPECT_EQ(captions.at(from + 100'000), "") << "a run gone back to its start hears nothing of before";
}

// With the game's sound off the oxygen warning sounds nothing, and its caption still comes, from the pass
// in which the warning is due, for two seconds.
TEST(Captions, TheOxygenWarningIsCaptionedWithTheGamesSoundOff) {
    for (const int soundOn : {0, 1}) {
        test::PlayHarness h;
        test::ToneLog speaker;
        Captions captions{&speaker};
        h.game.sound.sinks.push_back(&captions);
        h.showRoom(1);
        h.parkRobots();
        h.state.soundOn = soundOn;
        h.state.oxygen = 2498;
        speaker.entries.clear();
        h.pass();
        EXPECT_EQ(captions.at(static_cast<double>(h.game.clockUs)), "") << "one pass before the warning";
        const double dueUs = static_cast<double>(h.game.clockUs);
        h.pass();
        ASSERT_EQ(h.state.oxygen, 2500);
        EXPECT_EQ(captions.at(dueUs + 100'000), "Oxygen low") << "sound " << soundOn;
        if (soundOn == 0) {
            EXPECT_TRUE(speaker.entries.empty()) << "with the sound off nothing is scheduled";
            EXPECT_EQ(captions.at(dueUs + 1'900'000), "Oxygen low");
            EXPECT_EQ(captions.at(dueUs + 2'100'000), "");
        }
    }
}

}  // namespace
}  // namespace vorlane
