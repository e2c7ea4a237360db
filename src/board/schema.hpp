// SPDX-License-Identifier: GPL-3.0-or-later
// The board's schema, one for both databases: the tables, the steps that migrate a database from each older
// version to the current one, and the statements both forms share (written with $1, $2, ... parameters;
// the SQLite form numbers them ?1, ?2, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/storage.hpp"

namespace vorlane::board::schema {

enum class Dialect { Sqlite, Postgres };

// The version this program writes. A database at an older version is migrated on opening; one at a newer
// version (written by a newer program) is refused rather than misread.
inline constexpr int currentVersion = 2;

// The statements that take a database from version `version - 1` to `version` (1 creates the tables).
std::vector<std::string> migrationSteps(Dialect dialect, int version);

// A run's status as the runs table keeps it.
inline constexpr int statusQueued = 0;
inline constexpr int statusAccepted = 1;
inline constexpr int statusRejected = 2;
int statusCode(RunStatus status);
RunStatus statusFromCode(std::int64_t code);

// A number of a stored row (a game's number, its level, its rooms) as the int the board's records hold. A
// row written by something other than this board may hold any 64-bit number: one outside an int's range is
// refused with std::runtime_error naming `what`, never wrapped into another number.
int intFromRow(std::int64_t value, const char* what);

// The board_best table holds one row for each name and scope: a scope is the level the games were started
// at, or allLevels for the board of every level. It is what the board is read from, through its index
// board_order, so that the board never reads the runs.
inline constexpr int allLevels = -1;

// A run taken this many times without an answer (each time its worker died or lost the lease) is not handed
// out again: it is rejected, so that a recording that stops every server cannot stop them for ever.
inline constexpr int maxAttempts = 5;
inline constexpr const char* tooManyAttemptsReason = "the server stopped while playing it, 5 times";

// $1 scope, $2 the most rows.
inline constexpr const char* boardQuery =
    "SELECT name, score, level, rooms, run_id, game, submitted_at FROM board_best WHERE scope = $1 "
    "ORDER BY score DESC, run_id, game LIMIT $2";

inline constexpr const char* nameTokenQuery = "SELECT token_hash FROM names WHERE name = $1";
inline constexpr const char* runBySha256Query = "SELECT id, status FROM runs WHERE sha256 = $1";
inline constexpr const char* bindNameStatement =
    "INSERT INTO names (name, token_hash, bound_at) VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING";
// $1 sha256, $2 name, $3 the recording's bytes, $4 when.
inline constexpr const char* addRunStatement =
    "INSERT INTO runs (sha256, name, recording, submitted_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (sha256) DO NOTHING RETURNING id";
// $1 id, $2 worker, $3 status, $4 reason, $5 when: the one change that gives a run its answer.
inline constexpr const char* finishRunStatement =
    "UPDATE runs SET status = $3, reason = $4, finished_at = $5, lease_worker = NULL, lease_until = NULL "
    "WHERE id = $1 AND status = 0 AND lease_worker = $2 RETURNING name, submitted_at";
// $1 run, $2 game, $3 score, $4 level, $5 start level, $6 rooms, $7 end, $8 practice.
inline constexpr const char* addGameStatement =
    "INSERT INTO games (run_id, game, score, level, start_level, rooms, end_kind, practice) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
// $1 scope, $2 name, $3 score, $4 run, $5 game, $6 level, $7 rooms, $8 date: kept when it is better than the
// name's entry for that scope (a higher score, or the same score from an earlier run or game).
inline constexpr const char* offerBestStatement =
    "INSERT INTO board_best (scope, name, score, run_id, game, level, rooms, submitted_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
    "ON CONFLICT (scope, name) DO UPDATE SET score = excluded.score, run_id = excluded.run_id, "
    "game = excluded.game, level = excluded.level, rooms = excluded.rooms, submitted_at = "
    "excluded.submitted_at "
    "WHERE excluded.score > board_best.score OR (excluded.score = board_best.score AND "
    "(excluded.run_id < board_best.run_id OR (excluded.run_id = board_best.run_id AND "
    "excluded.game < board_best.game)))";
inline constexpr const char* rejectWornOutStatement =
    "UPDATE runs SET status = 2, reason = $2, finished_at = $3, lease_worker = NULL, lease_until = NULL "
    "WHERE id = $1 AND status = 0";
inline constexpr const char* runQuery = "SELECT status, reason, name, submitted_at FROM runs WHERE id = $1";
inline constexpr const char* gamesQuery =
    "SELECT game, score, level, start_level, rooms, end_kind, practice FROM games WHERE run_id = $1 ORDER BY "
    "game";
inline constexpr const char* recordingQuery = "SELECT recording FROM runs WHERE id = $1";
inline constexpr const char* queueLengthQuery = "SELECT count(*) FROM runs WHERE status = 0";

// The statement with its $N parameters written ?N, as SQLite numbers them.
std::string forSqlite(std::string_view sql);

// One game offered to the board for one scope.
struct BestOffer {
    int scope = allLevels;
    const StoredGame* game = nullptr;
};
// The games of an accepted run that may reach the board: for each scope the run's best game that is not
// practice, in the order of their scopes (so that two runs finishing at once take the rows in one order).
std::vector<BestOffer> boardOffers(const std::vector<StoredGame>& games);

// Checks what a worker hands to finish (a final status, finite scores, games numbered once); throws
// std::invalid_argument otherwise.
void checkAnswer(RunStatus status, const std::vector<StoredGame>& games);

// Now in UTC, "2027-01-02T19:40:05Z".
std::string utcNow();

}  // namespace vorlane::board::schema
