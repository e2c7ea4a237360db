// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of scoring: a key taken, a room cleared, a man lost, the game over, and the high-score table's
// loading, name entry and view.
#pragma once

#include "game/game.hpp"
#include "game/stage.hpp"
#include "scoring/high_scores.hpp"

namespace vorlane {

// scoring/keys_lives.cpp
bool collectKey(Game& g);  // true when the room is cleared
Task<Stage> clearRoom(Game& g);
Task<Stage> loseLife(Game& g);
Task<Stage> gameOver(Game& g);
// The man is lost: the cause is kept for loseLife.
inline Stage loseLifeBy(Game& g, DeathCause cause) {
    g.deathCause = cause;
    return Stage::LoseLife;
}

// scoring/high_scores.cpp
// Reads the table from its file into the game, replacing a missing or damaged one with the default table.
void loadHighScores(Game& g);
Task<Stage> enterHighScore(Game& g);
Stage showHighScores(Game& g);

}  // namespace vorlane
