// SPDX-License-Identifier: GPL-3.0-or-later
// The five best scores with their players' names, and the file "HS" that keeps them:
// ten lines ended by CR LF, a name line then a score line for each of the five.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "game/high_score_table.hpp"
#include "interface/storage.hpp"

namespace vorlane {

// The table is about a hundred bytes; a file larger than this is no table.
constexpr std::size_t highScoreFileMaxBytes = 64 * 1024;

// Reads the ten fields of a file's bytes; nothing when the file is empty or ends before its tenth field.
std::optional<HighScoreTable> parseHighScores(std::string_view bytes);
// The file's bytes for slots 1 to 5.
std::string formatHighScores(const HighScoreTable& table);
HighScoreTable defaultHighScores();

// The first rank 1..5 whose stored score is strictly below `score`, or 0 when none is.
int rankFor(const HighScoreTable& table, float score);
// Slot r takes the name and score; the entries from r on move down one slot.
void insertHighScore(HighScoreTable& table, int rank, const std::string& name, float score);

// Replaces the file `path` of `storage` by the table, whole. Throws GameFailure naming the file and the
// reason when it cannot.
void saveHighScores(Storage& storage, const std::string& path, const HighScoreTable& table);

}  // namespace vorlane
