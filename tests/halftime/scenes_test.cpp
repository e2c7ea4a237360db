// SPDX-License-Identifier: GPL-3.0-or-later
// The five halftime scenes, each played once with every pass recorded: where the man, the robots and the
// platform are at the script's turning points, and what the screen holds around them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/game.hpp"
#include "halftime/halftime.hpp"
#include "halftime/scene_recorder.hpp"
#include "pc/pace.hpp"

namespace vorlane::test {
namespace {

// Every position in view is 0 or more, so halves going up is halves going away from zero.
int nearestPixel(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

// True when the w x h rectangle at (x, y) shows the sprite exactly, colour for colour.
bool showsSprite(const Screen& s, int x, int y, const SpriteBlock& b, bool inverted = false) {
    for (int by = 0; by < b.height; ++by)
        for (int bx = 0; bx < b.width; ++bx) {
            const int want = inverted ? 3 - b.at(bx, by) : b.at(bx, by);
            if (pixelColour(s, x + bx, y + by) != want) return false;
        }
    return true;
}

struct Figures {
    int robots = 0;         // robots in the scene
    bool platform = false;  // a moving platform at row 110
};

// What a pass leaves on the screen once the man, every robot in view (x above 0) and the platform are stamped
// off again: the scenery alone.
Screen scenery(const SceneFrame& f, const Sprites& sp, Figures figures) {
    Screen s = f.screen;
    stampBlock(s, nearestPixel(f.manX), nearestPixel(f.manY), sp.manSprite);
    for (std::size_t r = 0; r < static_cast<std::size_t>(figures.robots); ++r)
        if (f.robotX[r] > 0)
            stampBlock(s, nearestPixel(f.robotX[r]), nearestPixel(f.robotY[r]), sp.robotSprite);
    if (figures.platform) stampBlock(s, nearestPixel(f.platformX), 110, sp.moverSprite);
    return s;
}

// The first pixel where two screens differ, for a readable failure.
std::string firstDifference(const Screen& a, const Screen& b) {
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(a.pixel(x, y)) + " instead of " + std::to_string(b.pixel(x, y));
    return "";
}

struct ManAt {
    int pass;
    float x, y;
};

void expectManPath(const SceneRun& run, std::initializer_list<ManAt> path) {
    for (const ManAt& m : path) {
        EXPECT_EQ(run.after(m.pass).manX, m.x) << "after pass " << m.pass;
        EXPECT_EQ(run.after(m.pass).manY, m.y) << "after pass " << m.pass;
    }
}

// The scenes with figures that only ever move by exclusive-or stamps (the ladder scene's robots are inverted
// and wiped, and are checked on their own below).
struct SceneCase {
    const char* name;
    Task<void> (*play)(Game&);
    int passes;
    Figures figures;
    int pauseStepsPerPass;
};

void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(EveryScene, RunsItsPassesAndLeavesOneStampOfEachFigureInView) {
    const SceneCase& c = GetParam();
    SceneRun run;
    now(c.play(run.game));
    EXPECT_EQ(run.game.scenePasses, c.passes);
    ASSERT_EQ(static_cast<int>(run.host.frames.size()), c.passes);

    // Stamping the figures off must leave the same scenery after every pass: no trail, no ghost, nothing
    // drawn for a robot still off the left edge.
    const Screen first = scenery(run.after(1), run.game.sprites, c.figures);
    for (int n = 2; n <= c.passes; ++n) {
        const Screen now = scenery(run.after(n), run.game.sprites, c.figures);
        ASSERT_EQ(firstDifference(now, first), "") << "scenery changed in pass " << n;
    }

    // The scene's clock: each pass waits one scene pass, after its own pause if it has one.
    int scenePassWaits = 0;
    for (std::size_t i = 0; i < run.host.waits.size() && scenePassWaits < c.passes; ++i) {
        const Wait& w = run.host.waits[i];
        if (w.kind == WaitKind::ScenePass) {
            EXPECT_EQ(w.us, pace::scenePassUs);
            ++scenePassWaits;
        } else {
            EXPECT_EQ(w.kind, WaitKind::Pause);
            EXPECT_EQ(w.us, c.pauseStepsPerPass * pace::pauseStepUs) << "wait " << i;
            ASSERT_GT(c.pauseStepsPerPass, 0) << "a pause in a scene that has none";
        }
    }
    EXPECT_EQ(scenePassWaits, c.passes);
}

INSTANTIATE_TEST_SUITE_P(Halftimes, EveryScene,
                         ::testing::Values(SceneCase{"Gap", gapHalftime, 140, {3, false}, 0},
                                           SceneCase{"Slide", slideHalftime, 150, {2, false}, 0},
                                           SceneCase{
                                               "MovingPlatform", movingPlatformHalftime, 200, {2, true}, 0},
                                           SceneCase{"Press", pressHalftime, 168, {1, false}, 15}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(GapHalftime, ManHopsTheGapThenHopsInPlace) {
    SceneRun run;
    now(gapHalftime(run.game));
    expectManPath(run, {{7, 57, 98},       // at the edge: the forward hop starts
                        {19, 69, 86},      // the top of the hop
                        {31, 81, 98},      // landed across the gap
                        {61, 111, 98},     // the first hop in place starts
                        {73, 111, 86},     // at its top
                        {86, 112, 98},     // one walking pixel between hops
                        {140, 114, 94}});  // the scene ends four pixels up a hop
}

TEST(GapHalftime, RobotsComeInAtTheLeftEdgeAndDropIntoTheGap) {
    SceneRun run;
    now(gapHalftime(run.game));
    EXPECT_EQ(run.after(10).robotX[0], 0);
    EXPECT_EQ(run.after(11).robotX[0], 1);  // first drawn here
    for (int n = 1; n <= 140; ++n)
        for (std::size_t r = 0; r < 3; ++r) ASSERT_LE(run.after(n).robotX[r], 60) << "pass " << n;
    const SceneFrame& end = run.after(140);
    const float endY[3] = {168, 148, 128};
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(end.robotX[r], 60) << "robot " << r + 1;
        EXPECT_EQ(end.robotY[r], endY[r]) << "robot " << r + 1;
    }
    // Robot 1 is drawn at x 1 in pass 11 and nowhere else.
    EXPECT_TRUE(showsSprite(run.after(11).screen, 1, 98, run.game.sprites.robotSprite));
}

TEST(GapHalftime, SceneryIsTheFloorWithItsGap) {
    SceneRun run;
    now(gapHalftime(run.game));
    const Screen s = scenery(run.after(1), run.game.sprites, {3, false});
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const bool floor = y == 110 && (x <= 60 || x >= 84);
            ASSERT_EQ(s.pixel(x, y), floor ? 3 : 0) << "at (" << x << ", " << y << ")";
        }
}

TEST(LadderHalftime, ManWalksToTheLadderAndClimbsToTheUpperLedge) {
    SceneRun run;
    now(ladderHalftime(run.game));
    EXPECT_EQ(run.game.scenePasses, 100);
    expectManPath(run, {{40, 157, 138}, {60, 157, 118}, {80, 157, 98}, {100, 157, 98}});
}

TEST(LadderHalftime, RobotsMeetUnderTheLadderFlashInvertedAndAreWiped) {
    SceneRun run;
    now(ladderHalftime(run.game));
    const SpriteBlock& robot = run.game.sprites.robotSprite;
    for (int n = 69; n <= 84; ++n) {
        EXPECT_EQ(run.after(n).robotX[0], 154) << "pass " << n;
        EXPECT_EQ(run.after(n).robotX[1], 161) << "pass " << n;
    }
    // Until they meet they only ever move by exclusive-or stamps.
    const Screen first = scenery(run.after(1), run.game.sprites, {2, false});
    for (int n = 2; n <= 69; ++n)
        ASSERT_EQ(firstDifference(scenery(run.after(n), run.game.sprites, {2, false}), first), "")
            << "pass " << n;
    for (int n : {70, 84}) {
        EXPECT_TRUE(showsSprite(run.after(n).screen, 154, 138, robot, true)) << "pass " << n;
        EXPECT_TRUE(showsSprite(run.after(n).screen, 161, 138, robot, true)) << "pass " << n;
    }
    // The wipe takes both robots and the ladder's lowest row with them, and nothing comes back.
    for (int n : {85, 100})
        for (int y = 138; y <= 149; ++y)
            for (int x = 154; x <= 167; ++x)
                ASSERT_EQ(run.after(n).screen.pixel(x, y), 0)
                    << "pass " << n << " at (" << x << ", " << y << ")";
}

TEST(LadderHalftime, LadderStandsAboveTheWipedRow) {
    SceneRun run;
    now(ladderHalftime(run.game));
    const Screen& s = run.after(100).screen;  // the man stands above it by now
    for (int y = 111; y <= 137; ++y) {
        const bool rung = (y - 111) % 3 == 0;
        for (int x = 157; x <= 163; ++x) {
            const bool rail = x == 157 || x == 163;
            ASSERT_EQ(s.pixel(x, y), rail || rung ? 2 : 0) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(SlideHalftime, ManSlidesDownAndWalksOn) {
    SceneRun run;
    now(slideHalftime(run.game));
    expectManPath(run, {{40, 80, 98}, {60, 100, 118}, {80, 120, 138}, {81, 121, 138}, {150, 190, 138}});
}

TEST(SlideHalftime, RobotsStopAtTheEndOfTheUpperLedge) {
    SceneRun run;
    now(slideHalftime(run.game));
    for (int n = 134; n <= 150; ++n) {
        EXPECT_EQ(run.after(n).robotX[0], 134) << "pass " << n;
        EXPECT_EQ(run.after(n).robotX[1], 144) << "pass " << n;
        EXPECT_EQ(run.after(n).robotY[1], 98) << "pass " << n;
    }
    EXPECT_TRUE(showsSprite(run.after(150).screen, 144, 98, run.game.sprites.robotSprite));
}

TEST(MovingPlatformHalftime, PlatformWaitsForTheManThenCarriesHimToTheRightLedge) {
    SceneRun run;
    now(movingPlatformHalftime(run.game));
    for (int n = 1; n <= 200; ++n) {
        const float want = n <= 26 ? 101.0f : n <= 110 ? 75.0f + static_cast<float>(n) : 185.0f;
        ASSERT_EQ(run.after(n).platformX, want) << "pass " << n;
    }
    expectManPath(run, {{26, 106, 98}, {110, 190, 98}, {140, 220, 98}, {180, 220, 138}, {200, 240, 138}});
}

TEST(MovingPlatformHalftime, RobotsCreepHalfAPixelAPassAndStopAtTheLedgeEnd) {
    SceneRun run;
    now(movingPlatformHalftime(run.game));
    for (int n = 1; n <= 200; ++n) {
        const float half = 0.5f * static_cast<float>(n);
        ASSERT_EQ(run.after(n).robotX[0], std::min(20.0f + half, 93.0f)) << "pass " << n;
        ASSERT_EQ(run.after(n).robotX[1], std::min(half, 85.0f)) << "pass " << n;
    }
    // Robot 2 at x 0.5 is drawn at x 1, robot 1 at x 20.5 at x 21.
    EXPECT_TRUE(showsSprite(run.after(1).screen, 1, 98, run.game.sprites.robotSprite));
    EXPECT_TRUE(showsSprite(run.after(1).screen, 21, 98, run.game.sprites.robotSprite));
}

TEST(PressHalftime, ManClimbsToTheSpotAboveThePress) {
    SceneRun run;
    now(pressHalftime(run.game));
    expectManPath(run, {{67, 157, 138}, {117, 157, 88}, {118, 156, 88}, {162, 112, 88}, {168, 112, 88}});
}

TEST(PressHalftime, RobotComesIntoViewAtTheLeftEdgeAndWalksUnderThePlate) {
    SceneRun run;
    now(pressHalftime(run.game));
    EXPECT_EQ(run.after(55).robotX[0], 0);
    for (int y = 138; y <= 149; ++y)
        for (int x = 0; x <= 7; ++x)
            ASSERT_EQ(run.after(55).screen.pixel(x, y), 0) << "(" << x << ", " << y << ")";
    EXPECT_EQ(run.after(56).robotX[0], 1);
    EXPECT_TRUE(showsSprite(run.after(56).screen, 1, 138, run.game.sprites.robotSprite));
    EXPECT_EQ(run.after(168).robotX[0], 113);
    EXPECT_EQ(run.after(168).robotY[0], 138);
}

TEST(PressHalftime, PlungerLeavesOnlyTheRodAndThePlate) {
    SceneRun run;
    now(pressHalftime(run.game));
    const Screen& s = run.game.screen;
    for (int y = 130; y <= 148; ++y)
        for (int x = 110; x <= 120; ++x) {
            const bool rod = x >= 113 && x <= 117;
            ASSERT_EQ(s.pixel(x, y), rod ? 3 : 0) << "at (" << x << ", " << y << ")";
        }
    for (int x = 110; x <= 120; ++x) EXPECT_EQ(s.pixel(x, 149), 3) << "plate at x " << x;

    // After the passes: 19 plunger steps of 150 pause steps each, then one of 500.
    const auto& waits = run.host.waits;
    ASSERT_EQ(waits.size(), 168u * 2 + 20);
    for (std::size_t i = 168 * 2; i < waits.size(); ++i) {
        EXPECT_EQ(waits[i].kind, WaitKind::Pause);
        EXPECT_EQ(waits[i].us, (i + 1 < waits.size() ? 150 : 500) * pace::pauseStepUs) << "wait " << i;
    }
}

}  // namespace
}  // namespace vorlane::test
