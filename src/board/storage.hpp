// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage face: the runs players submit, the names they are bound to, the queue of runs waiting
// to be played again, and the board read from the games the server saw. One form keeps it in an SQLite file,
// another in PostgreSQL; the server speaks only to this face, so both behave the same to it.
//
// A form is safe to call from many threads at once (each form keeps what it needs: a connection per thread,
// or a pool). Every statement takes its values as parameters, never as SQL text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::board {

enum class RunStatus { Queued, Accepted, Rejected };

// One game of a run as the server saw it when it played the run again.
struct StoredGame {
    int game = 0;  // 1, 2, ... through the run
    double score = 0;
    int level = 0;       // the level reached
    int startLevel = 0;  // the level the game was started at (the level prompt's answer)
    int rooms = 0;
    std::string end;  // "over", "left" or "unfinished"
    bool practice = false;
};

struct StoredRun {
    std::int64_t id = 0;
    RunStatus status = RunStatus::Queued;
    std::string reason;  // why it was rejected; empty otherwise
    std::string name;
    std::string submittedAt;  // UTC, "2027-01-02T19:40:05Z"
    std::vector<StoredGame> games;
};

struct BoardEntry {
    int rank = 0;
    std::string name;
    double score = 0;
    int level = 0;
    int rooms = 0;
    std::int64_t run = 0;
    int game = 0;
    std::string date;  // the run's submittedAt
};

struct SubmitOutcome {
    enum class Kind {
        Queued,     // a new run, now waiting in the queue
        Existing,   // the same bytes were submitted before: that run's id
        NameTaken,  // the name is bound to another token's hash
    };
    Kind kind = Kind::Queued;
    std::int64_t id = 0;
    RunStatus status = RunStatus::Queued;  // the run's status now (for Existing)
};

// A run a worker has taken from the queue, leased to it until `leaseUntil`.
struct ClaimedRun {
    std::int64_t id = 0;
    std::string name;
    std::string recording;  // the exact bytes submitted
};

class Storage {
  public:
    virtual ~Storage() = default;

    // Adds a run, or finds the one with the same bytes (`sha256` is their hex digest). The first run under a
    // name binds the name to `tokenHash`; a later run under it with another hash is NameTaken.
    virtual SubmitOutcome submit(std::string_view name, std::string_view tokenHash,
                                 std::string_view recording, std::string_view sha256) = 0;

    // Takes the oldest queued run whose lease is free or has expired, leasing it to `worker` for `lease`.
    // Several processes may call this at once on one database: each run goes to one of them at a time.
    // `worker` names one worker of one process (host, process id and thread, say): two live workers never
    // share a name. The lease is counted on the database's clock, so servers on several machines agree.
    virtual std::optional<ClaimedRun> claimNext(std::string_view worker, std::chrono::milliseconds lease) = 0;

    // Records the final answer of a claimed run, once: false when the run is no longer leased to `worker`
    // (its lease expired and another worker took it) or has its answer already. A lease that expired while
    // nobody took the run is still the worker's: its answer is kept. Games are kept for a rejected run too
    // (what the server saw); only an accepted run's games reach the board.
    virtual bool finish(std::int64_t id, std::string_view worker, RunStatus status, std::string_view reason,
                        const std::vector<StoredGame>& games) = 0;

    virtual std::optional<StoredRun> run(std::int64_t id) = 0;
    virtual std::optional<std::string> recording(std::int64_t id) = 0;

    // Each name once with its best game that is not practice, from accepted runs, best first; ties go to the
    // earlier run. `startLevel` keeps only games started at that level. Read from the read database when one
    // was given (a replica may lag the primary by a moment); everything else goes to the primary.
    virtual std::vector<BoardEntry> board(int limit, std::optional<int> startLevel) = 0;

    // Runs waiting for an answer (leased or not).
    virtual std::int64_t queueLength() = 0;
    // True when the database answers.
    virtual bool healthy() = 0;
};

// Opens (creating and migrating the schema to its current version) the storage a URL names:
// "sqlite:PATH" or "postgresql://..." (or "postgres://..."). A non-empty `readUrl` (a read replica of the
// same PostgreSQL database) serves the board's reads; it is never written or migrated, only checked to hold
// the current schema. Throws std::runtime_error with the reason when it cannot.
std::unique_ptr<Storage> openStorage(const std::string& url, const std::string& readUrl = {});

// The default database: "sqlite:" and board.sqlite in $XDG_DATA_HOME/vorlane-board/ (by default
// ~/.local/share/vorlane-board/). openStorage makes an SQLite file's folder when it is missing.
std::string defaultStorageUrl();

}  // namespace vorlane::board
