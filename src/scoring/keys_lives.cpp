// SPDX-License-Identifier: GPL-3.0-or-later
// Rewards and penalties of play: taking a key, the oxygen bonus of a cleared room, the four ways of losing a
// man with the clean-up after each, and the end of the game.
#include "interface/host.hpp"
#include "scoring/scoring.hpp"

namespace vorlane {

namespace {

constexpr float keyPoints = 250;
constexpr float oxygenSupply = 3000;
// The dim and flattened figures are 9 pixels wide: further right they would leave the screen.
constexpr float widestFigureX = 309;

void clampForWideFigure(GameState& s) {
    if (s.playerX > widestFigureX) s.playerX = widestFigureX;
}

// A figure shown at the man for a moment, then removed.
Task<void> showFigure(Game& g, const SpriteBlock& figure, int pause) {
    stampBlock(g.screen, g.state.playerX, g.state.playerY, figure);
    co_await pauseSteps(g, pause);
    stampBlock(g.screen, g.state.playerX, g.state.playerY, figure);
}

void printBonusLine(Game& g, float value) {
    if (g.state.soundOn == 1) playTone(g, 200, 2);
    moveCursor(g.screen, 12, 14);
    printFormatted(g.screen, "    ####    ", {FormatItem{true, value, {}}}, true);
    playTone(g, 200, 0);  // silences whatever is still queued, with sound on or off
}

}  // namespace

bool collectKey(Game& g) {
    GameState& s = g.state;
    // The man steps aside for a moment while the key under him is taken away.
    stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
    stampBlock(g.screen, s.playerX, s.playerY, g.sprites.keySprite);
    stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
    // Background music: its waits are for room in the queue only, and the pass goes on.
    if (s.soundOn == 1) (void)playMusic(g, "MBO3L32CFAO4C8");
    s.score += keyPoints;
    moveCursor(g.screen, 25, 32);  // the number after the status line's "Score-"
    printNumber(g.screen, s.score);
    s.keysTaken += 1;
    return s.keysTaken == s.keyCount;
}

Task<Stage> clearRoom(Game& g) {
    GameState& s = g.state;
    fillBox(g.screen, 91, 65, 210, 120, 0);
    drawBox(g.screen, 91, 65, 210, 120, 3);
    moveCursor(g.screen, 10, 14);
    printText(g.screen, "Bonus Points", true);

    // The counter now holds the oxygen left, which is the bonus; it is shown counting up in hundreds, then
    // the exact amount is shown and paid.
    s.oxygen = oxygenSupply - s.oxygen;
    const int bonusHundreds = toPixel(s.oxygen) / 100;
    for (int n = 1; n <= bonusHundreds; ++n) {
        printBonusLine(g, static_cast<float>(n * 100));
        co_await pauseSteps(g, 100);
    }
    printBonusLine(g, s.oxygen);
    s.score += s.oxygen;
    g.roomsCleared += 1;

    moveCursor(g.screen, 14, 14);
    printText(g.screen, "Score:");
    printNumber(g.screen, s.score);
    co_await pauseSteps(g, 500);
    // The special room lies between rooms 1 and 2.
    if (s.room == 6) s.room = 1;
    co_return Stage::NextRoom;
}

Task<Stage> loseLife(Game& g) {
    GameState& s = g.state;
    const Sprites& sp = g.sprites;
    switch (g.deathCause) {
        case DeathCause::OutOfOxygen:
            stampBlock(g.screen, s.playerX, s.playerY, sp.manSprite);
            clampForWideFigure(s);
            co_await showFigure(g, sp.dimManSprite, 2500);
            break;
        case DeathCause::CaughtByRobot:
            stampBlock(g.screen, s.playerX, s.playerY, sp.manSprite);
            stampBlock(g.screen, s.playerX, s.playerY, sp.inverseManSprite);
            co_await playMusic(g, "MN");
            for (int i = 0; i < 75; ++i) {
                if (s.soundOn == 1) {
                    playTone(g, 75, 0.1);
                    playTone(g, 85, 0.1);
                }
            }
            co_await pauseSteps(g, 1000);
            stampBlock(g.screen, s.playerX, s.playerY, sp.inverseManSprite);
            break;
        case DeathCause::FellTooFar:
            if (s.soundOn == 1) {
                playTone(g, 110, 0.5);
                playTone(g, 40, 1);
            }
            stampBlock(g.screen, s.playerX, s.playerY, sp.manSprite);
            clampForWideFigure(s);
            co_await showFigure(g, sp.flatManSprite, 2500);
            break;
        case DeathCause::FellOffBottom:
            co_await pauseSteps(g, 2500);  // he has already left the screen
            break;
    }

    for (std::size_t r = 0; r < 3; ++r) stampBlock(g.screen, s.robotX[r], s.robotY[r], sp.robotSprite);
    // Keys still showing are taken away so that the restart can put every key back.
    const auto room = static_cast<std::size_t>(s.room - 1);
    if (room < g.tables.roomKeyCount.size()) {
        for (int k = 0; k < g.tables.roomKeyCount[room]; ++k) {
            const float kx = g.tables.keyX[room][static_cast<std::size_t>(k)];
            const float ky = g.tables.keyY[room][static_cast<std::size_t>(k)];
            if (pixelColour(g.screen, toPixel(kx) + 3, toPixel(ky) + 11) == 1)
                stampBlock(g.screen, kx, ky, sp.keySprite);
        }
    }
    s.oxygen = 0;
    if (s.room == 5) {
        // The movers go back to their start places.
        for (std::size_t i = 0; i < moverPlaces.size(); ++i)
            stampBlock(g.screen, moverX(s, i), static_cast<float>(moverPlaces[i].row), sp.moverSprite);
        resetMovers(s);
        for (std::size_t i = 0; i < moverPlaces.size(); ++i)
            stampBlock(g.screen, moverX(s, i), static_cast<float>(moverPlaces[i].row), sp.moverSprite);
    }
    s.men -= 1;
    co_return s.men != 0 ? Stage::RestartRoom : Stage::GameOver;
}

Task<Stage> gameOver(Game& g) {
    fillBox(g.screen, 120, 90, 204, 108, 0);
    drawBox(g.screen, 120, 90, 204, 108, 3);
    moveCursor(g.screen, 13, 17);
    printText(g.screen, "GAME OVER", true);
    co_await pauseSteps(g, 2500);
    // The first of the five places whose score this one beats; an equal score does not go above it.
    const int rank = rankFor(g.highScores, g.state.score);
    g.playing = false;
    if (rank != 0 && g.practice) {
        // A practice game takes no place in the table: the player is told so where the name would be asked.
        g.host.gameEnded(g, GameEnd::Over, 0);
        clearScreen(g.screen);
        moveCursor(g.screen, 10, 14);
        printText(g.screen, "Practice run", true);
        moveCursor(g.screen, 15, 10);
        printText(g.screen, "No high score is kept");
        co_await pauseSteps(g, 2500);
        clearScreen(g.screen);
        co_return Stage::ShowHighScores;
    }
    g.host.gameEnded(g, GameEnd::Over, rank);
    if (rank == 0) co_return Stage::ShowMenu;
    g.highScoreRank = rank;
    co_return Stage::EnterHighScore;
}

}  // namespace vorlane
