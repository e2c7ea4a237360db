// SPDX-License-Identifier: GPL-3.0-or-later
// The player's handlers: walking under joystick or keyboard control, falling, jumping and climbing. All
// contact with the room is found by reading the screen's colours around the man; he moves one pixel per pass.
#include "play/play.hpp"

namespace vorlane {

namespace {

constexpr int leftEdge = 1;
constexpr int rightEdge = 312;

int colourAt(const Game& g, int dx, int dy) {
    return pixelColour(g.screen, toPixel(g.state.playerX) + dx, toPixel(g.state.playerY) + dy);
}

// A surface directly under the feet.
bool ground(const Game& g) {
    return colourAt(g, 3, 12) == 3;
}
// After a sideways step to the pixel (x, y) from (fromX, fromY), the surface under the feet is one row
// higher. The screen is read as it is with the man lifted off where he stood.
bool stepUp(const Game& g, int x, int y, int fromX, int fromY) {
    const auto colour = [&g, x, y, fromX, fromY](int dy) {
        return pixelColourWithout(g.screen, x + 3, y + dy, g.sprites.manSprite, fromX, fromY);
    };
    return colour(11) == 3 && colour(10) != 3;
}
// A ladder's grab line or rung just above the head.
bool ladderAbove(const Game& g) {
    return colourAt(g, 3, -1) == 1;
}
// A ladder's top rung just below the surface the man stands on.
bool ladderBelow(const Game& g) {
    return colourAt(g, 3, 13) == 1;
}
// A surface under the feet and free space at the feet: the climb is over.
bool offLadder(const Game& g) {
    return colourAt(g, 3, 12) == 3 && colourAt(g, 3, 11) == 0;
}

void stampMan(Game& g) {
    stampBlock(g.screen, g.state.playerX, g.state.playerY, g.sprites.manSprite);
}

// The man's stamp moves from (fromX, fromY) to where he is now.
void moveMan(Game& g, float fromX, float fromY) {
    moveBlock(g.screen, fromX, fromY, g.state.playerX, g.state.playerY, g.sprites.manSprite);
}

bool soundsThisPass(const Game& g) {
    return g.state.soundOn == 1 && g.state.robotTurn == 1;
}

// The man turns back at the screen's edges.
void turnAtEdge(GameState& s) {
    if (s.playerX + s.stepX < leftEdge || s.playerX + s.stepX > rightEdge) s.stepX = -s.stepX;
}

// The joystick climb from the erasing stamp on; the stick has already been read.
PassStep climbWithStick(Game& g) {
    GameState& s = g.state;
    stampMan(g);
    if (s.stickY < stickPushedLow) {
        s.playerY -= 1;
        if (soundsThisPass(g)) playTone(g, 550, 0.2);
    }
    if (s.stickY > stickPushedHigh) {
        s.playerY += 1;
        if (soundsThisPass(g)) playTone(g, 500, 0.2);
    }
    // Climbing down room 5's ladder at x 213 while its mover is elsewhere leads below the play field; the man
    // is lost as if he had fallen out of the room, and is not drawn again.
    if (s.playerY > lowestPlayerY) return loseLifeBy(g, DeathCause::FellOffBottom);
    stampMan(g);
    if (offLadder(g)) s.moveState = MoveState::Walking;
    return std::nullopt;
}

PassStep walkWithStick(Game& g) {
    GameState& s = g.state;
    readLastKey(g);
    if (lastKeyIs(g, keyChar::esc)) return Stage::ShowMenu;
    s.stepX = 0;
    s.stepY = 0;
    s.stickX = joystickAxis(g, 0);
    s.stickY = joystickAxis(g, 1);
    if (s.stickX < stickPushedLow) {
        s.stepX = -1;
    } else if (s.stickX > stickPushedHigh) {
        s.stepX = 1;
    } else if ((s.stickY < stickPushedLow && ladderAbove(g)) ||
               (s.stickY > stickPushedHigh && ladderBelow(g))) {
        // Only a stick held straight up or down takes a ladder; the first rung is climbed in this pass.
        s.moveState = MoveState::Climbing;
        s.fallCount = 0;
        return climbWithStick(g);
    }
    if (joystickButton(g, 0) != 0) {
        // The jump keeps the sideways step just set: pushing aside with the button held jumps aside.
        s.moveState = MoveState::Jumping;
        s.jumpTick = 0;
        return std::nullopt;
    }
    if (s.stepX == 0) return std::nullopt;
    walk(g);
    s.stepX = 0;
    return std::nullopt;
}

PassStep walkWithKeys(Game& g, bool keyRead) {
    GameState& s = g.state;
    // A device (room 4's invisible ladders) may have read the keyboard in this pass and left its key.
    if (!keyRead) readLastKey(g);
    if (lastKeyIs(g, keyChar::esc)) return Stage::ShowMenu;
    if (lastKeyIs(g, scanCode::left) || lastKeyIs(g, scanCode::end)) {
        s.stepX = -1;
    } else if (lastKeyIs(g, scanCode::right) || lastKeyIs(g, scanCode::pgDn)) {
        s.stepX = 1;
    } else if (lastKeyIs(g, scanCode::up) && ladderAbove(g)) {
        s.moveState = MoveState::Climbing;
        s.stepY = -1;
        return std::nullopt;
    } else if (lastKeyIs(g, scanCode::down) && ladderBelow(g)) {
        s.moveState = MoveState::Climbing;
        s.stepY = 1;
        return std::nullopt;
    } else if (lastKeyIs(g, ' ')) {
        // stepX is kept: a jump while walking is a running jump.
        s.moveState = MoveState::Jumping;
        s.jumpTick = 0;
        return std::nullopt;
    } else if (!s.lastKey.empty()) {
        s.stepX = 0;  // any other key stops him; no key at all lets him walk on
    }
    if (s.stepX == 0) return std::nullopt;
    walk(g);
    if (lastKeyIs(g, scanCode::end) || lastKeyIs(g, scanCode::pgDn))
        s.stepX = 0;  // End and PgDn make a single step
    return std::nullopt;
}

PassStep climbWithKeys(Game& g) {
    GameState& s = g.state;
    readLastKey(g);
    stampMan(g);
    if (lastKeyIs(g, scanCode::up))
        s.stepY = -1;
    else if (lastKeyIs(g, scanCode::down))
        s.stepY = 1;
    else if (!s.lastKey.empty())
        s.stepY = 0;  // no key: the climb goes on by itself
    if (soundsThisPass(g)) {
        if (s.stepY == -1) playTone(g, 550, 0.2);
        if (s.stepY == 1) playTone(g, 500, 0.2);
    }
    s.playerY += s.stepY;
    // Below the play field only room 5's ladder at x 213 can lead: lost as if fallen out of the room.
    if (s.playerY > lowestPlayerY) return loseLifeBy(g, DeathCause::FellOffBottom);
    stampMan(g);
    if (offLadder(g)) {
        s.moveState = MoveState::Walking;
        s.stepX = 0;
    }
    return std::nullopt;
}

}  // namespace

Key readLastKey(Game& g) {
    const Key k = readKey(g);
    std::string& lastKey = g.state.lastKey;
    if (k.empty())
        lastKey.clear();  // most passes: no key
    else if (g.state.keyboardControl == 1 && k.length == 2)
        lastKey.assign(1, k.second);
    else
        lastKey.assign(&k.first, static_cast<std::size_t>(k.length));  // as k.text ()
    return k;
}

void walk(Game& g) {
    GameState& s = g.state;
    const int fromX = toPixel(s.playerX), fromY = toPixel(s.playerY);
    turnAtEdge(s);
    s.playerX += s.stepX;
    const int x = toPixel(s.playerX);
    // A rise of one pixel is climbed; two or more are walked through at the same height: there are no walls.
    if (stepUp(g, x, fromY, fromX, fromY)) s.playerY -= 1;
    moveBlock(g.screen, fromX, fromY, x, toPixel(s.playerY), g.sprites.manSprite);
    if (soundsThisPass(g) && s.stepX != 0) playTone(g, 40, 0.1);
}

PassStep walkControl(Game& g, bool keyRead) {
    return g.state.keyboardControl == 1 ? walkWithKeys(g, keyRead) : walkWithStick(g);
}

PassStep fallStep(Game& g) {
    GameState& s = g.state;
    readLastKey(g);  // keys pressed while falling are used up
    const float fromX = s.playerX, fromY = s.playerY;
    s.playerX += s.stepX;
    s.playerY += 1;
    s.fallCount += 1;
    turnAtEdge(s);
    // stepY still holds its last value, so the fall out of the room ends one row early or late with it.
    if (s.playerY + s.stepY > lowestPlayerY) {
        stampBlock(g.screen, fromX, fromY, g.sprites.manSprite);  // he has left: not drawn again
        return loseLifeBy(g, DeathCause::FellOffBottom);
    }
    moveMan(g, fromX, fromY);
    if (ground(g)) {
        s.moveState = MoveState::Walking;
        if (s.fallCount >= 28) return loseLifeBy(g, DeathCause::FellTooFar);
    }
    return std::nullopt;
}

PassStep jumpStep(Game& g) {
    GameState& s = g.state;
    s.jumpTick += 1;
    readLastKey(g);
    // Eleven passes up, then down; the top of the screen stops the rise.
    s.stepY = s.jumpTick < 12 ? -1 : 1;
    if (s.stepY == -1 && s.playerY == 0) s.stepY = 0;
    turnAtEdge(s);
    if (s.playerY + s.stepY > lowestPlayerY) {
        stampMan(g);  // he has left: not drawn again
        return loseLifeBy(g, DeathCause::FellOffBottom);
    }
    const float fromX = s.playerX, fromY = s.playerY;
    s.playerX += s.stepX;
    s.playerY += s.stepY;
    moveMan(g, fromX, fromY);
    if (s.jumpTick > 12 && ground(g)) {
        s.moveState = MoveState::Walking;
        s.stepX = 0;
    }
    if (s.jumpTick == 24) {
        // The jump becomes a fall even if he has just landed: he then sinks one row into the surface.
        s.fallCount = 0;
        s.moveState = MoveState::Falling;
    }
    return std::nullopt;
}

PassStep climbStep(Game& g) {
    GameState& s = g.state;
    if (s.keyboardControl == 1) return climbWithKeys(g);
    s.stickX = joystickAxis(g, 0);
    s.stickY = joystickAxis(g, 1);
    return climbWithStick(g);
}

}  // namespace vorlane
