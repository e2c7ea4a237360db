// SPDX-License-Identifier: GPL-3.0-or-later
// The board's tables and their migrations, and the small rules both storage forms share.
#include "board/schema.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <set>
#include <stdexcept>

namespace vorlane::board::schema {

namespace {

// Version 1: the names bound to token hashes, the runs (each a row of the queue until it has its answer) and
// the games the server saw in them.
std::vector<std::string> version1(Dialect dialect) {
    // The two databases differ in just two columns: how the id is generated and which type holds
    // the recording's bytes. The order of the list matters, since runs refers to names and games
    // refers to runs.
    const bool pg = dialect == Dialect::Postgres;
    return {
        "CREATE TABLE names (name TEXT PRIMARY KEY, token_hash TEXT NOT NULL, bound_at TEXT NOT NULL)",
        std::string("CREATE TABLE runs (") +
            (pg ? "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                : "id INTEGER PRIMARY KEY AUTOINCREMENT, ") +
            "sha256 TEXT NOT NULL UNIQUE, name TEXT NOT NULL REFERENCES names (name), " +
            (pg ? "recording BYTEA NOT NULL, " : "recording BLOB NOT NULL, ") +
            "submitted_at TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0, reason TEXT NOT NULL DEFAULT '', "
            "lease_worker TEXT, lease_until BIGINT, attempts INTEGER NOT NULL DEFAULT 0, finished_at TEXT)",
        // The queue: the runs still waiting, oldest first, without reading the finished ones.
        "CREATE INDEX runs_queued ON runs (id) WHERE status = 0",
        "CREATE TABLE games (run_id BIGINT NOT NULL REFERENCES runs (id), game INTEGER NOT NULL, "
        "score DOUBLE PRECISION NOT NULL, level INTEGER NOT NULL, start_level INTEGER NOT NULL, "
        "rooms INTEGER NOT NULL, end_kind TEXT NOT NULL, practice INTEGER NOT NULL, PRIMARY KEY (run_id, "
        "game))",
    };
}

// Version 2: the board kept as runs are finished (each name's best game, for every level and for each start
// level), filled from the runs already accepted.
std::vector<std::string> version2() {
    // The last statement offers each accepted game that is not practice twice, under scope -1 and
    // under its start level, and keeps place 1 for each scope and name. A game started at level 3
    // thus competes in scopes -1 and 3. Its order (higher score, then earlier run, then earlier
    // game) must stay the one offerBestStatement applies, or rows filled here and rows added later
    // would rank ties differently.
    return {
        "CREATE TABLE board_best (scope INTEGER NOT NULL, name TEXT NOT NULL, score DOUBLE PRECISION NOT "
        "NULL, "
        "run_id BIGINT NOT NULL REFERENCES runs (id), game INTEGER NOT NULL, level INTEGER NOT NULL, "
        "rooms INTEGER NOT NULL, submitted_at TEXT NOT NULL, PRIMARY KEY (scope, name))",
        "CREATE INDEX board_order ON board_best (scope, score DESC, run_id, game)",
        "WITH offers AS ("
        " SELECT -1 AS scope, r.name, g.score, g.run_id, g.game, g.level, g.rooms, r.submitted_at"
        " FROM games g JOIN runs r ON r.id = g.run_id WHERE r.status = 1 AND g.practice = 0"
        " UNION ALL"
        " SELECT g.start_level AS scope, r.name, g.score, g.run_id, g.game, g.level, g.rooms, r.submitted_at"
        " FROM games g JOIN runs r ON r.id = g.run_id WHERE r.status = 1 AND g.practice = 0),"
        " placed AS (SELECT offers.*, ROW_NUMBER() OVER (PARTITION BY scope, name"
        " ORDER BY score DESC, run_id, game) AS place FROM offers)"
        " INSERT INTO board_best (scope, name, score, run_id, game, level, rooms, submitted_at)"
        " SELECT scope, name, score, run_id, game, level, rooms, submitted_at FROM placed WHERE place = 1",
    };
}

}  // namespace

// Gives the steps of one version alone, so a new database needs 1 and then 2: the second reads the
// tables the first creates. Raising currentVersion needs a new case here, since a version without
// one throws.
std::vector<std::string> migrationSteps(Dialect dialect, int version) {
    switch (version) {
        case 1:
            return version1(dialect);
        case 2:
            return version2();
        default:
            throw std::out_of_range("no schema version " + std::to_string(version));
    }
}

int statusCode(RunStatus status) {
    switch (status) {
        case RunStatus::Queued:
            return statusQueued;
        case RunStatus::Accepted:
            return statusAccepted;
        case RunStatus::Rejected:
            return statusRejected;
    }
    // Reached just for a value outside the enumerators.
    return statusQueued;
}

// The inverse of statusCode, but strict: a stored 3 throws instead of passing for a queued run.
RunStatus statusFromCode(std::int64_t code) {
    if (code == statusAccepted) return RunStatus::Accepted;
    if (code == statusRejected) return RunStatus::Rejected;
    if (code == statusQueued) return RunStatus::Queued;
    throw std::runtime_error("the database holds a run of unknown status " + std::to_string(code));
}

int intFromRow(std::int64_t value, const char* what) {
    // The limits are widened to 64 bits for the comparison, so 2147483647 passes and 2147483648 is
    // refused.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::runtime_error(std::string("the database holds a ") + what +
                                 " out of range: " + std::to_string(value));
    return static_cast<int>(value);  // within an int's range, checked above
}

std::string forSqlite(std::string_view sql) {
    std::string out(sql);
    // Writing i + 1 on the left keeps an empty text out of the loop, where size() - 1 would wrap.
    // Just the dollar sign changes, so $12 becomes ?12. Quotes are not parsed, so a statement must
    // not hold a dollar sign before a digit inside a literal.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
    }
    return out;
}

namespace {

// True when `a` goes above `b` on the board.
bool better(const StoredGame& a, const StoredGame& b) {
    // Both games belong to one run, so a tie needs no look at the run: the lower game number wins.
    if (a.score != b.score) return a.score > b.score;
    return a.game < b.game;
}

}  // namespace

// With game 1 (start level 2, score 500), game 2 (start level 3, score 900) and a practice game 3,
// the offers are scope -1 with game 2, scope 2 with game 1 and scope 3 with game 2. The offers
// point into `games`, which must outlive them unchanged.
std::vector<BestOffer> boardOffers(const std::vector<StoredGame>& games) {
    std::vector<BestOffer> offers;
    auto offer = [&](int scope, const StoredGame& g) {
        auto it =
            std::find_if(offers.begin(), offers.end(), [&](const BestOffer& o) { return o.scope == scope; });
        if (it == offers.end()) {
            offers.push_back({scope, &g});
        } else if (better(g, *it->game)) {
            it->game = &g;
        }
    };
    for (const StoredGame& g : games) {
        if (g.practice) continue;
        offer(allLevels, g);
        offer(g.startLevel, g);
    }
    std::sort(offers.begin(), offers.end(),
              [](const BestOffer& a, const BestOffer& b) { return a.scope < b.scope; });
    return offers;
}

void checkAnswer(RunStatus status, const std::vector<StoredGame>& games) {
    if (status == RunStatus::Queued) throw std::invalid_argument("a run's answer is accepted or rejected");
    std::set<int> numbers;
    for (const StoredGame& g : games) {
        // A NaN compares false both ways, which would leave `better` without an order.
        if (!std::isfinite(g.score)) throw std::invalid_argument("a game's score is not a number");
        // A start level becomes a scope, and -1 there would be taken for allLevels.
        if (g.startLevel < 0) throw std::invalid_argument("a game's start level is below 0");
        // insert reports false for a number already seen; the games table's primary key allows
        // each number once in a run.
        if (!numbers.insert(g.game).second) {
            throw std::invalid_argument("game " + std::to_string(g.game) + " is given twice");
        }
    }
}

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the caller's own struct, where gmtime would share one between threads.
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace vorlane::board::schema
