// SPDX-License-Identifier: GPL-3.0-or-later
// The tone generator as the game hears it: pitches and lengths of music texts, the state one text leaves to
// the next, articulation, malformed texts refused, and the 256-entry queue that makes the game wait only when
// full.
#include "pc/sound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pace.hpp"
#include "support/game_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane {
namespace {

// Four texts meant to be played in this order, since only the first sets background play, legato,
// tempo 200 and the octave. The fourth ends in octave 5 and goes back to normal articulation, so
// reordering or trimming them changes what later texts inherit.
constexpr const char* titleTune[] = {
    "MBMLT200O3C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12C4P4",
    "C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12F4P4",
    "G6B-12B6G12B-6B12B-6G12F6A-12A6F12A-6A12A-6F8",
    "C6D12E-6E12G6E12E-6D12C4P4O5C4MN",
};

// Every entry queued, as a device would receive it.
struct SoundGame : testing::Test {
    // The host comes before the game because members are built in declaration order and the game
    // is constructed from it.
    test::TestHost host;
    Game g{host};
    test::ToneLog sink;
    SoundGame() { g.sound.sinks.push_back(&sink); }
    // Settles the queue against the game clock before counting, so entries that have already ended
    // by then are not counted. Tests move g.clockUs by hand and then call this.
    int queued() { return settleQueue(g.sound, static_cast<double>(g.clockUs)); }
};

// Lower octaves come from halving the octave 6 value once per octave and rounding at the end,
// halves upward: C of octave 3 is 4186 / 8 = 523.25, giving 523, while F is 5588 / 8 = 698.5,
// giving 699. Octave 6 is the highest accepted.
TEST(Pitches, OctaveSixTableHalvedToTheNearestHertzBelow) {
    const int octaveSix[] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
    for (int n = 0; n < 12; ++n) EXPECT_EQ(noteFrequency(6, n), octaveSix[n]);
    EXPECT_EQ(noteFrequency(3, 0), 523);   // C: 523.25
    EXPECT_EQ(noteFrequency(3, 9), 880);   // A
    EXPECT_EQ(noteFrequency(3, 11), 988);  // B: 987.75
    EXPECT_EQ(noteFrequency(3, 5), 699);   // F: 698.5, a half rounded up
    EXPECT_EQ(noteFrequency(4, 0), 1047);
    EXPECT_EQ(noteFrequency(0, 0), 65);
    EXPECT_THROW(noteFrequency(7, 0), SoundError);
}

// A whole note lasts four beats, 4 * 60,000,000 / tempo microseconds, and a length number divides
// it. At tempo 200 that is 1,200,000, so C6 gives 200,000. A note without a number takes the L
// value, or a quarter when none was set.
TEST(Music, LengthsAtTempo200) {
    struct Case {
        const char* text;
        double us;
    };
    const Case cases[] = {{"T200C4", 300'000},  {"T200C6", 200'000},  {"T200C8", 150'000},
                          {"T200C12", 100'000}, {"T200L8C", 150'000}, {"T200P4", 300'000},
                          {"T120C", 500'000},   {"T200C1", 1'200'000}};
    for (const Case& c : cases) {
        // A new state for each case, or the tempo and L8 of one text would carry over into the
        // next.
        MusicState state;
        const auto notes = parseMusic(state, c.text);
        ASSERT_EQ(notes.size(), 1u) << c.text;
        EXPECT_DOUBLE_EQ(notes[0].lengthUs, c.us) << c.text;
    }
}

TEST(Music, NotesFlatsSharpsAndRests) {
    MusicState state;
    // Also covers lower case letters and spaces between commands. The rest yields an entry of its
    // own with frequency 0, so it keeps its place in the list.
    const auto notes = parseMusic(state, "O3CE-EA-B-BB#P8 o2 c+");
    std::vector<double> hz;
    for (const auto& n : notes) hz.push_back(n.frequencyHz);
    // B# steps up into the next octave; a rest has no pitch.
    EXPECT_EQ(hz, (std::vector<double>{523, 622, 659, 831, 932, 988, 1047, 0, 277}));
}

TEST(Music, FreshStateIsOctaveFourTempo120QuarterNotesNormalForeground) {
    MusicState state;
    const auto notes = parseMusic(state, "A");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].frequencyHz, 1760);
    EXPECT_DOUBLE_EQ(notes[0].lengthUs, 500'000);
    EXPECT_FALSE(notes[0].legato);
    EXPECT_FALSE(state.background);
}

TEST(Music, TitleTuneLeavesItsStateToTheTextsAfterIt) {
    // One state is shared by all the texts below, including the two parsed after the tune; the
    // expected values depend on that order.
    MusicState state;
    std::vector<std::vector<MusicNote>> texts;
    for (const char* t : titleTune) texts.push_back(parseMusic(state, t));
    // The second text names no octave or tempo: it plays in octave 3 at tempo 200, legato.
    EXPECT_EQ(texts[1][0].frequencyHz, 523);
    EXPECT_DOUBLE_EQ(texts[1][0].lengthUs, 200'000);
    EXPECT_TRUE(texts[1][0].legato);
    EXPECT_EQ(texts[2][1].frequencyHz, 932) << "B- of octave 3";
    EXPECT_EQ(texts[3].back().frequencyHz, noteFrequency(5, 0)) << "the last note, after O5";
    EXPECT_TRUE(texts[3].back().legato) << "MN comes after the last note";
    EXPECT_EQ(state.octave, 5);
    EXPECT_EQ(state.tempo, 200);
    EXPECT_FALSE(state.legato);
    EXPECT_TRUE(state.background);

    // The oxygen warning and the key tune, played later, keep tempo 200 and the normal articulation.
    const auto warning = parseMusic(state, "MBO3G8G8G8G8");
    ASSERT_EQ(warning.size(), 4u);
    for (const auto& n : warning) {
        EXPECT_EQ(n.frequencyHz, 784);
        EXPECT_DOUBLE_EQ(n.lengthUs, 150'000);
        EXPECT_FALSE(n.legato);
    }
    // The 8 on the last note overrides L32 for that note alone: 1,200,000 / 32 = 37,500 for the
    // first three, 1,200,000 / 8 = 150,000 for the last.
    const auto key = parseMusic(state, "MBO3L32CFAO4C8");
    ASSERT_EQ(key.size(), 4u);
    EXPECT_DOUBLE_EQ(key[0].lengthUs, 37'500);
    EXPECT_EQ(key[2].frequencyHz, 880);
    EXPECT_EQ(key[3].frequencyHz, 1047);
    EXPECT_DOUBLE_EQ(key[3].lengthUs, 150'000);
    EXPECT_EQ(state.defaultLength, 32) << "L32 stays for whatever follows";
}

// Covers unknown letters, missing numbers and values just outside a range, such as lengths 0 and
// 65. O0C- and O6B# are well formed, but the accidental carries the note past the lowest or
// highest octave. In T200- the flat sign has no note to alter.
TEST(Music, MalformedTextsAreRefused) {
    const char* bad[] = {"X", "C4Z", "T", "T10", "T256", "O",   "O7",   "L",    "L0",   "L65",
                         "P", "P0",  "M", "MX",  "C0",   "C65", "O0C-", "O6B#", "T200-"};
    for (const char* text : bad) {
        MusicState state;
        EXPECT_THROW(parseMusic(state, text), SoundError) << '"' << text << '"';
    }
    MusicState state;
    EXPECT_NO_THROW(parseMusic(state, " t200 o3 c4 p4 "));
}

// Durations are rounded to the nearest 1/32 of a tick: 0.1 * 32 = 3.2 becomes 3 and 0.05 * 32 =
// 1.6 becomes 2. The last case, exactly half a unit, becomes one unit rather than vanishing.
TEST(ToneLengths, ClockTicksKeptToAThirtySecondOfATick) {
    EXPECT_DOUBLE_EQ(toneDurationUs(1), pace::tickUs);
    EXPECT_DOUBLE_EQ(toneDurationUs(2), 2 * pace::tickUs);
    EXPECT_DOUBLE_EQ(toneDurationUs(0.1), 3.0 / 32 * pace::tickUs);   // 3.2 thirty-seconds
    EXPECT_DOUBLE_EQ(toneDurationUs(0.05), 2.0 / 32 * pace::tickUs);  // 1.6
    EXPECT_DOUBLE_EQ(toneDurationUs(1.0 / 64), 1.0 / 32 * pace::tickUs);
}

TEST_F(SoundGame, EntriesFollowOneAnotherOnGameTime) {
    g.clockUs = 1000;
    playTone(g, 440, 1);
    playTone(g, 660, 2);
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_DOUBLE_EQ(sink.entries[0].startUs, 1000);
    // The second tone starts where the first ends, not at the clock time of the call.
    EXPECT_DOUBLE_EQ(sink.entries[1].startUs, 1000 + pace::tickUs);
    EXPECT_EQ(sink.entries[1].frequencyHz, 660);
    EXPECT_EQ(g.clockUs, 1000) << "nothing waits while there is room";
    // Once the queue has run dry, the next entry starts when it is asked for.
    g.clockUs = 1'000'000;
    EXPECT_EQ(queued(), 0);
    playTone(g, 440, 1);
    EXPECT_DOUBLE_EQ(sink.entries.back().startUs, 1'000'000);
}

TEST_F(SoundGame, TheTwoHundredFiftySeventhToneWaitsForTheFirstToEnd) {
    for (int i = 0; i < 256; ++i) playTone(g, 440, 1);
    EXPECT_EQ(g.clockUs, 0);
    EXPECT_EQ(queued(), 256);
    playTone(g, 440, 1);
    EXPECT_GE(static_cast<double>(g.clockUs), pace::tickUs) << "the game waited for the first tone";
    EXPECT_LT(static_cast<double>(g.clockUs), 2 * pace::tickUs) << "and only for the first";
    // One entry ended and one was added, so the queue is full again.
    EXPECT_EQ(queued(), 256);
    // The tolerance allows for rounding error built up by adding 256 durations as doubles.
    EXPECT_NEAR(sink.entries.back().startUs, 256 * pace::tickUs, 1e-3) << "still queued after the others";
}

TEST_F(SoundGame, ZeroDurationSilencesAtOnceAndEmptiesTheQueue) {
    for (const char* t : titleTune) playMusic(g, t);
    EXPECT_EQ(g.clockUs, 0) << "background music never waits";
    // The tune makes 55 entries, one per note or rest because it is legato throughout, which also
    // fits in the queue without waiting.
    EXPECT_GT(queued(), 40);
    g.clockUs = 500'000;
    playTone(g, 200, 0);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(sink.entries.back().kind, SoundEntry::Kind::Stop);
    EXPECT_DOUBLE_EQ(sink.entries.back().startUs, 500'000);
    playTone(g, 200, 2);
    // Without the stop this tone would have been placed after the rest of the tune.
    EXPECT_DOUBLE_EQ(sink.entries.back().startUs, 500'000) << "the next tone sounds at once";
    // Silencing an empty queue is harmless.
    playTone(g, 200, 0);
    playTone(g, 200, 0);
    EXPECT_EQ(queued(), 0);
}

// A normal note of 300,000 becomes a tone of 7/8, 262,500, and a rest of the remaining 37,500. The
// next note therefore still starts at 300,000, and three items in the text give four entries.
TEST_F(SoundGame, NormalNotesSoundSevenEighthsLegatoNotesTheirWholeLength) {
    playMusic(g, "MBT200O3C4MLC4MNP4");
    ASSERT_EQ(sink.entries.size(), 4u);
    using Kind = SoundEntry::Kind;
    EXPECT_EQ(sink.entries[0].kind, Kind::Tone);
    EXPECT_DOUBLE_EQ(sink.entries[0].durationUs, 262'500);
    EXPECT_EQ(sink.entries[1].kind, Kind::Rest);
    EXPECT_DOUBLE_EQ(sink.entries[1].durationUs, 37'500);
    EXPECT_EQ(sink.entries[2].kind, Kind::Tone);
    EXPECT_DOUBLE_EQ(sink.entries[2].durationUs, 300'000);
    EXPECT_DOUBLE_EQ(sink.entries[2].startUs, 300'000);
    EXPECT_EQ(sink.entries[3].kind, Kind::Rest);
    EXPECT_DOUBLE_EQ(sink.entries[3].durationUs, 300'000) << "a rest is never split";
}

// There is no MB in the text, so the fresh state's foreground mode applies. The call returns only
// after the clock has passed the note's full length, trailing rest included, which leaves nothing
// queued.
TEST_F(SoundGame, ForegroundMusicWaitsUntilItHasSounded) {
    playMusic(g, "T200O3C4");
    EXPECT_GE(static_cast<double>(g.clockUs), 300'000);
    EXPECT_EQ(queued(), 0);
}

TEST_F(SoundGame, ImpossibleTonesAndTextsEndTheGame) {
    EXPECT_THROW(playTone(g, 36, 1), SoundError);
    EXPECT_THROW(playTone(g, 440, -1), SoundError);
    EXPECT_THROW(playTone(g, 440, 65536), SoundError);
    EXPECT_THROW(playMusic(g, "MBO9C"), SoundError);
    // Each refusal comes before anything reaches the sink, so a rejected call leaves no partial
    // sound.
    EXPECT_TRUE(sink.entries.empty());
}

}  // namespace
}  // namespace vorlane
