// SPDX-License-Identifier: GPL-3.0-or-later
// Taking keys, the oxygen bonus of a cleared room, the lost-man scenes and clean-up, and the end of the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/stages.hpp"
#include "scoring/scoring.hpp"
#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane {
namespace {

using test::PlayHarness;
using test::ToneLog;

// The play field above the status line (whose spare-men icons change with a lost man) is the same.
bool samePlayField(const Screen& a, const Screen& b) {
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << a.pixel(x, y) << ", was "
                              << b.pixel(x, y);
                return false;
            }
    return true;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    // A string of blanks alone has no first character to start from; without this check substr
    // would be given npos and throw.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Room 1's fourth key stands at (44, 118), on the platform at row 130.
constexpr float keyX = 44, keyY = 118;

TEST(Keys, TakenOnlyWhenTheMansCornerIsExactlyOnTheKeys) {
    // One pixel to either side of the key, at 43 and 45, must take nothing and score nothing, and
    // play goes on in all three cases because three keys are still missing.
    for (const float x : {keyX - 1, keyX, keyX + 1}) {
        PlayHarness h;
        h.showRoom(1);
        h.placePlayer(x, keyY);
        ASSERT_EQ(h.pass(), std::nullopt);
        const bool taken = x == keyX;
        EXPECT_EQ(h.state.keysTaken, taken ? 1 : 0) << "man at x " << x;
        EXPECT_EQ(h.state.score, taken ? 250 : 0);
    }
}

TEST(Keys, ATakenKeyLeavesTheScreenAndTheScoreLineIsRewritten) {
    for (const int soundOn : {1, 0}) {
        PlayHarness h;
        h.state.soundOn = soundOn;
        h.state.score = 1000;
        h.showRoom(1);
        ToneLog log;
        // Attached after the room is drawn, so the log holds the sounds of the pass and none from
        // setting up.
        h.game.sound.sinks.push_back(&log);
        h.placePlayer(keyX, keyY);
        h.pass();
        ASSERT_EQ(h.state.keysTaken, 1);
        // The man stood exactly on the key. He is moved off the screen so that the pixels checked
        // next are the key's place and not his figure.
        h.placePlayer(-50, 0);
        for (int y = 118; y < 130; ++y)
            for (int x = 44; x < 51; ++x) EXPECT_EQ(h.pixel(x, y), 0) << "key left at " << x << ", " << y;
        EXPECT_NE(h.row(25).find("Score- 1250"), std::string::npos) << h.row(25);
        // Four tones make up the tune. With sound off nothing is logged, while the points and the
        // erased key are the same.
        EXPECT_EQ(log.count(SoundEntry::Kind::Tone), soundOn == 1 ? 4 : 0) << "the key tune";
    }
}

TEST(Keys, TheLastKeyClearsTheRoom) {
    PlayHarness h;
    h.showRoom(1);
    // Sets three keys as already taken without touching them, so this one pass brings the count to
    // four and ends the room.
    h.state.keysTaken = 3;
    h.placePlayer(keyX, keyY);
    EXPECT_EQ(h.pass(), Stage::ClearRoom);
    EXPECT_EQ(h.state.keysTaken, 4);
}

// A host that notes, at every pause, the number shown in the bonus box.
struct BonusWatch : test::TestHost {
    std::vector<std::string> shown;
    void waited(Game& g, WaitKind kind) override {
        // Other kinds of wait are passed over, so the list has one entry for each pause and its
        // length can be compared with the count of numbers shown.
        if (kind != WaitKind::Pause) return;
        std::string line;
        for (int c = 14; c <= 25; ++c) line += g.screen.cellAt(12, c);
        shown.push_back(trimmed(line));
    }
};

TEST(Bonus, CountsUpInHundredsThenShowsAndPaysTheExactRemainder) {
    struct Case {
        float oxygen;
        int room;
        std::vector<std::string> shown;
        int nextRoomAfter;
    };
    // The bonus is 3000 minus the oxygen counter. For 1234 it is 1766, shown as 100, 200 and so on
    // to 1700 and then 1766: eighteen numbers. For 2950 it is 50, less than one step, so the
    // remainder appears at once.
    std::vector<std::string> upTo1700;
    for (int n = 1; n <= 17; ++n) upTo1700.push_back(std::to_string(n * 100));
    upTo1700.push_back("1766");
    const Case cases[] = {{1234, 3, upTo1700, 3}, {2950, 6, {"50"}, 1}};
    for (const Case& c : cases) {
        for (const int soundOn : {1, 0}) {
            BonusWatch host;
            Game g{host};
            setGraphicsMode(g.screen);
            ToneLog log;
            g.sound.sinks.push_back(&log);
            g.state.soundOn = soundOn;
            g.state.room = c.room;
            g.state.score = 500;
            g.state.oxygen = c.oxygen;
            EXPECT_EQ(clearRoom(g), Stage::NextRoom);
            EXPECT_EQ(host.shown, c.shown) << "oxygen counter " << c.oxygen;
            EXPECT_EQ(g.state.score, 500 + 3000 - c.oxygen);
            EXPECT_EQ(g.state.oxygen, 3000 - c.oxygen) << "the counter holds the bonus";
            EXPECT_EQ(g.state.room, c.nextRoomAfter) << "the special room leads on to room 2";
            // The final number is not a step: 17 steps for 1766 and none for 50. The expected time
            // is then (17 * 100 + 500) * 600 = 1,320,000 microseconds in the first case and 500 *
            // 600 = 300,000 in the second.
            const auto steps = static_cast<int>(c.shown.size() - 1);
            EXPECT_EQ(g.clockUs, (steps * 100 + 500) * 600) << "100 steps per hundred, with sound or without";
            // A tone goes with each number shown, the remainder included, hence one more than the
            // steps.
            EXPECT_EQ(log.count(SoundEntry::Kind::Tone, 200), soundOn == 1 ? steps + 1 : 0);
            EXPECT_EQ(log.count(SoundEntry::Kind::Stop), steps + 1) << "each shown number silences the sound";
            std::string scoreLine;
            for (int col = 14; col <= 30; ++col) scoreLine += g.screen.cellAt(14, col);
            EXPECT_EQ(trimmed(scoreLine),
                      "Score: " + std::to_string(500 + 3000 - static_cast<int>(c.oxygen)));
            std::string title;
            for (int col = 14; col <= 25; ++col) title += g.screen.cellAt(10, col);
            EXPECT_EQ(title, "Bonus Points");
        }
    }
}

TEST(LostMan, EveryDeathLeavesTheRoomAsFreshlyDrawnOnceRestarted) {
    struct Case {
        DeathCause cause;
        float x;
        // At 312 the oxygen and fall scenes move the man left to 309, while the robot scene leaves
        // him at 312. Further in, at 100 or 200, he is not shifted.
        float xDuringScene;  // the 9-pixel figures keep inside the screen
    };
    const Case cases[] = {
        {DeathCause::OutOfOxygen, 312, 309}, {DeathCause::CaughtByRobot, 312, 312},
        {DeathCause::FellTooFar, 312, 309},  {DeathCause::FellOffBottom, 100, 100},
        {DeathCause::OutOfOxygen, 200, 200},
    };
    for (const Case& c : cases) {
        PlayHarness h;
        h.showRoom(1);
        h.state.men = 3;
        // A copy taken before the man and the robot are moved, so it is the picture that the
        // restarted room must match.
        const Screen fresh = h.screen;
        h.placePlayer(c.x, 179);
        // Robot, oxygen and man are all moved away from their starting state, so a restart that
        // forgot one of them would show.
        h.placeRobot(0, 120, 118);
        h.state.oxygen = 1700;
        // This is the one cause here that begins with the man's sprite stamped by the test. The
        // comparison at the end shows that it is gone as well.
        if (c.cause == DeathCause::FellOffBottom)
            stampBlock(h.screen, h.state.playerX, h.state.playerY, h.game.sprites.manSprite);
        h.game.deathCause = c.cause;
        EXPECT_EQ(loseLife(h.game), Stage::RestartRoom);
        EXPECT_EQ(h.state.playerX, c.xDuringScene);
        EXPECT_EQ(h.state.oxygen, 0);
        EXPECT_EQ(h.state.men, 2);
        // The comparison is made after this call because the scene and the restart share the
        // clean-up; together they have to bring back the fresh picture.
        EXPECT_EQ(restartRoom(h.game), Stage::MainLoop);
        EXPECT_TRUE(samePlayField(h.screen, fresh)) << "something is left on the screen";
    }
}

TEST(LostMan, EachSceneHoldsPlayForItsPauseAndSoundsOnlyWithSoundOn) {
    struct Case {
        DeathCause cause;
        int pauseSteps;
        std::vector<double> tonesHz;  // in the order they are queued, with sound on
    };
    std::vector<double> robotTones;
    // Seventy-five pairs of 75 and 85 Hz, 150 tones in all.
    for (int i = 0; i < 75; ++i) robotTones.insert(robotTones.end(), {75, 85});
    const Case cases[] = {
        {DeathCause::OutOfOxygen, 2500, {}},
        {DeathCause::CaughtByRobot, 1000, robotTones},
        {DeathCause::FellTooFar, 2500, {110, 40}},
        {DeathCause::FellOffBottom, 2500, {}},
    };
    for (const Case& c : cases) {
        for (const int soundOn : {1, 0}) {
            PlayHarness h;
            h.state.soundOn = soundOn;
            h.showRoom(1);
            h.placePlayer(100, 179);
            if (c.cause == DeathCause::FellOffBottom)
                stampBlock(h.screen, h.state.playerX, h.state.playerY, h.game.sprites.manSprite);
            ToneLog log;
            h.game.sound.sinks.push_back(&log);
            // The time is taken after the room is shown, so the difference covers the scene alone:
            // 2500 steps of 600 microseconds are 1.5 seconds, and the robot's 1000 steps are 0.6.
            const auto start = h.game.clockUs;
            h.game.deathCause = c.cause;
            now(loseLife(h.game));
            std::vector<double> tones;
            for (const SoundEntry& e : log.entries)
                if (e.kind == SoundEntry::Kind::Tone) tones.push_back(e.frequencyHz);
            // With sound off the list must be empty while the clock check below stays the same, so
            // the length of a scene does not hang on its tones.
            EXPECT_EQ(tones, soundOn == 1 ? c.tonesHz : std::vector<double>{})
                << "cause " << static_cast<int>(c.cause) << ", sound " << soundOn;
            EXPECT_EQ(h.game.clockUs - start, c.pauseSteps * 600)
                << "cause " << static_cast<int>(c.cause) << ", sound " << soundOn;
        }
    }
}

TEST(LostMan, AllKeysComeBackAndThePointsStay) {
    PlayHarness h;
    h.showRoom(1);
    h.placePlayer(keyX, keyY);
    h.pass();
    ASSERT_EQ(h.state.keysTaken, 1);
    h.placePlayer(150 + 3, 118);  // inside robot 1's reach
    ASSERT_EQ(h.pass(), Stage::LoseLife);
    EXPECT_EQ(loseLife(h.game), Stage::RestartRoom);
    restartRoom(h.game);
    EXPECT_EQ(h.state.keysTaken, 0);
    EXPECT_EQ(h.state.score, 250);
    const LevelTables& t = h.game.tables;
    for (int k = 0; k < 4; ++k) {
        // The tables count rooms from 0, so index 0 holds the keys of room 1.
        const int x = toPixel(t.keyX[0][static_cast<std::size_t>(k)]);
        const int y = toPixel(t.keyY[0][static_cast<std::size_t>(k)]);
        // One pixel that a key lights and the dark one to its left are checked together. The first
        // shows that the key is there, the second that no other drawing is mixed into it.
        EXPECT_EQ(h.pixel(x + 3, y + 11), 1) << "key " << k + 1 << " is not back";
        EXPECT_EQ(h.pixel(x + 2, y + 11), 0) << "key " << k + 1 << " is stamped twice or smudged";
    }
}

TEST(LostMan, InRoom5TheMoversGoBackToTheirStarts) {
    PlayHarness h;
    h.showRoom(5);
    const Screen fresh = h.screen;
    // Stamping again where a mover stands takes its picture off, and the second stamp draws it at
    // the new place. The position in the state is changed along with it, as picture and state have
    // to agree for the clean-up to work. The first mover stays at 86.
    stampBlock(h.screen, 136, 96, h.game.sprites.moverSprite);
    stampBlock(h.screen, 200, 96, h.game.sprites.moverSprite);
    h.state.moverX2 = 200;
    stampBlock(h.screen, 114, 185, h.game.sprites.moverSprite);
    stampBlock(h.screen, 212, 185, h.game.sprites.moverSprite);
    h.state.moverX3 = 212;
    h.game.deathCause = DeathCause::OutOfOxygen;
    now(loseLife(h.game));
    EXPECT_EQ(h.state.moverX1, 86);
    EXPECT_EQ(h.state.moverX2, 136);
    EXPECT_EQ(h.state.moverX3, 114);
    restartRoom(h.game);
    EXPECT_TRUE(samePlayField(h.screen, fresh));
}

TEST(GameOver, TheLastManEndsTheGame) {
    PlayHarness h;
    h.showRoom(1);
    h.state.men = 3;
    PassStep next;
    for (int death = 1; death <= 3; ++death) {
        // The counter runs up towards 3000, so from 2999 a single pass uses up the oxygen. It is
        // set again for each death because losing a man puts it back to 0.
        h.state.oxygen = 2999;
        ASSERT_EQ(h.pass(), Stage::LoseLife);
        EXPECT_EQ(h.game.deathCause, DeathCause::OutOfOxygen);
        next = now(loseLife(h.game));
        // The room is restarted just while men remain; after the third death the next stage is the
        // end of the game.
        if (next == Stage::RestartRoom) restartRoom(h.game);
        EXPECT_EQ(next, death < 3 ? Stage::RestartRoom : Stage::GameOver) << "death " << death;
    }
    h.game.highScores = defaultHighScores();
    // No score reached here comes near 1e9, so the game over finds no rank and goes to the menu
    // instead of the name entry.
    for (auto& slot : h.game.highScores.slots) slot.score = 1e9f;
    EXPECT_EQ(gameOver(h.game), Stage::ShowMenu);
    EXPECT_NE(h.row(13).find("GAME OVER"), std::string::npos) << h.row(13);
}

TEST(GameOver, TheFirstPlaceWhoseScoreIsBeatenStrictly) {
    struct Case {
        float score;
        int rank;  // 0: no place, back to the menu
    };
    // An equal score does not beat the entry: 5000 passes over the first place and takes the
    // second, ahead of 4000, and 3000 takes the fourth. 1001 just gets the fifth place, while 1000
    // equals the last entry and gets none.
    for (const Case c :
         {Case{5001, 1}, Case{5000, 2}, Case{3000, 4}, Case{1001, 5}, Case{1000, 0}, Case{0, 0}}) {
        PlayHarness h;
        const float table[] = {5000, 4000, 3000, 2000, 1000};
        for (int r = 0; r < 5; ++r) h.game.highScores.slots[static_cast<std::size_t>(r)].score = table[r];
        h.state.score = c.score;
        h.game.highScoreRank = 0;
        EXPECT_EQ(gameOver(h.game), c.rank == 0 ? Stage::ShowMenu : Stage::EnterHighScore) << c.score;
        EXPECT_EQ(h.game.highScoreRank, c.rank) << c.score;
        // The game-over pause is 2500 steps of 600 microseconds, the same with a rank or without.
        EXPECT_EQ(h.game.clockUs, 2500 * 600);
    }
}

}  // namespace
}  // namespace vorlane
