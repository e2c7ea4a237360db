// SPDX-License-Identifier: GPL-3.0-or-later
// The slides of room 2: the check that starts a slide when the man walks onto a chute's top, and the sliding
// step that carries him one row down per pass, in the direction found at the start, until a platform is under
// his feet.
#include "play/play.hpp"

namespace vorlane {

DeviceResult slideCheck(Game& g) {
    GameState& s = g.state;
    const Screen& scr = g.screen;
    if (s.moveState != MoveState::Walking) return {};

    // The chute shows in the row below the surface the man stands on, under his middle column.
    const int belowSurface = toPixel(s.playerY) + 13;
    if (pixelColour(scr, toPixel(s.playerX) + 3, belowSurface) != 2) return {};

    s.moveState = MoveState::Sliding;

    // Find the right end of the chute's run under the feet; off the screen's edge reads as no colour.
    float slideScanX = s.playerX;
    while (pixelColour(scr, toPixel(slideScanX) + 3, belowSurface) == 2) slideScanX += 1;
    slideScanX -= 1;

    // One row lower, the strand's continuation tells which way the chute runs.
    const int end = toPixel(slideScanX) + 3;
    const int lower = belowSurface + 1;
    if (pixelColour(scr, end + 1, lower) == 2) {
        s.stepX = 1;
        return {};
    }
    if (pixelColour(scr, end, lower) == 2) {
        s.stepX = 0;
        return {};
    }
    if (pixelColour(scr, end - 1, lower) == 2) {
        s.stepX = -1;
        return {};
    }

    // Nothing below the run: the man slides at once with the step he had, and nothing else moves this pass.
    if (const PassStep next = slideStep(g)) return {.then = DeviceResult::Then::Leave, .stage = *next};
    return {.then = DeviceResult::Then::EndPass};
}

PassStep slideStep(Game& g) {
    GameState& s = g.state;
    // There is no steering, stopping or leaving while sliding: whatever was pressed is used up.
    readLastKey(g);

    const float fromX = s.playerX, fromY = s.playerY;
    s.playerX += s.stepX;
    s.playerY += 1;
    // A chute that led below the play field drops the man out of the room; he is not drawn again.
    if (s.playerY > lowestPlayerY) {
        stampBlock(g.screen, fromX, fromY, g.sprites.manSprite);
        return loseLifeBy(g, DeathCause::FellOffBottom);
    }
    moveBlock(g.screen, fromX, fromY, s.playerX, s.playerY, g.sprites.manSprite);

    if (pixelColour(g.screen, toPixel(s.playerX) + 3, toPixel(s.playerY) + 12) == 3)
        s.moveState = MoveState::Walking;
    return std::nullopt;
}

}  // namespace vorlane
