// SPDX-License-Identifier: GPL-3.0-or-later
// The robots: each in turn walks its surface and turns where it ends, turns towards the man on his row when
// they chase, and, when they shoot, stops to aim and fires a beam along its row that erases whatever lay
// there.
#include "play/play.hpp"

namespace vorlane {

namespace {

// -1 when the robot stands right of the man, else 1.
float towardsPlayer(const GameState& s, int r) {
    return s.robotX[static_cast<std::size_t>(r)] > s.playerX ? -1.0f : 1.0f;
}

// Robot r has taken aim long enough: it fires at where the man stands now. Kept apart from the robots'
// walking, which every turn takes.
[[gnu::noinline]] PassStep fireBeam(Game& g, int r) {
    GameState& s = g.state;
    float& dir = s.robotDir[static_cast<std::size_t>(r)];
    const float x = s.robotX[static_cast<std::size_t>(r)];
    const float y = s.robotY[static_cast<std::size_t>(r)];
    const float beamDir = towardsPlayer(s, r);
    float length = x - s.playerX - 7;
    if (length < 0) length = s.playerX - x;
    bool shortBeam = false;
    if (length > static_cast<float>(s.beamRange)) {
        length = static_cast<float>(s.beamRange);
        shortBeam = true;
    }
    const int startX = toPixel(beamDir == 1 ? x + 7 : x);
    const int endX = toPixel(x + length * beamDir);
    const int beamY = toPixel(y + 4);
    for (int flash = 0; flash < 5; ++flash)
        for (int c = 1; c <= 3; ++c) drawLine(g.screen, startX, beamY, endX, beamY, c);
    // The beam goes out in colour 0 and takes with it whatever lay on its row: platforms, rungs, slides,
    // keys.
    drawLine(g.screen, startX, beamY, endX, beamY, 0);

    // A full-length beam always reaches the man's side, so only his height decides.
    if (!shortBeam && y - 4 < s.playerY && s.playerY < y + 6) return loseLifeBy(g, DeathCause::CaughtByRobot);
    dir = towardsPlayer(s, r);
    return std::nullopt;
}

}  // namespace

PassStep robotStep(Game& g) {
    GameState& s = g.state;
    const int r = s.robotTurn - 1;
    if (r < 0 || r > 2) return std::nullopt;
    float& dir = s.robotDir[static_cast<std::size_t>(r)];
    float& x = s.robotX[static_cast<std::size_t>(r)];
    const float y = s.robotY[static_cast<std::size_t>(r)];

    // The aim trigger draws a number on every turn while robots shoot, on the man's row or not; it may also
    // catch a robot that is already aiming and start its count again.
    if (s.robotsShoot == 1) {
        const float u = randomUnit(g.random);
        if (y == s.playerY && u * 100 < 5) dir = robotAimStart;
    }

    if (!robotAiming(dir)) {
        if (s.robotsChase == 1 && y == s.playerY) dir = towardsPlayer(s, r);
        // The surface one pixel ahead of the middle column, even at two pixels a step: slides count as
        // ground, ladders, keys and empty space do not.
        if (pixelColour(g.screen, toPixel(x + dir + 3), toPixel(y + 12)) < 2) dir = -dir;
        const int fromX = toPixel(x), row = toPixel(y);
        x += dir * static_cast<float>(s.robotSpeed);
        moveBlock(g.screen, fromX, row, toPixel(x), row, g.sprites.robotSprite);
        return std::nullopt;
    }

    dir += 1;
    if (dir < robotFires) return std::nullopt;  // standing still, taking aim
    return fireBeam(g, r);
}

}  // namespace vorlane
