// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage in one SQLite file. The file is in write-ahead-log mode, so that the board is read
// while a worker writes; every change that writes takes the file's write lock at its start (BEGIN IMMEDIATE),
// so that two connections, in one process or in several, never interleave a read and a write of the queue.
// The threads of one server take the write lock in turn (WriteTurns) before they ask SQLite for it: SQLite's
// own wait for a lock polls, and a writer that has just committed takes the lock again before a polling one
// wakes, so under a steady load a waiting thread could be starved of the lock until its wait ran out
// ("database is locked"). Only other processes on the same file meet the poll. Each commit reaches the disk
// before it returns (synchronous FULL): an answer the server gave survives a crash of the process or of the
// machine.
#include "board/sqlite_storage.hpp"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "board/schema.hpp"
#include "board/storage_pool.hpp"

namespace vorlane::board {

namespace {

using schema::Dialect;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class SqliteConnection {
  public:
    SqliteConnection(const std::string& path, bool readOnly, std::chrono::milliseconds busyWait) {
        int flags = SQLITE_OPEN_NOMUTEX |
                    (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error(path + ": cannot be opened: " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        busyWait_ = busyWait;
        sqlite3_busy_handler(db_, &SqliteConnection::waitForLock, this);
        try {
            exec("PRAGMA foreign_keys = ON");
            if (!readOnly) exec("PRAGMA synchronous = FULL");
        } catch (...) {
            sqlite3_close(db_);  // a file that is no database fails here, and the destructor is not run
            throw;
        }
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    sqlite3* db() { return db_; }

    // A statement without parameters or rows.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw std::runtime_error("the board's database: " + why);
        }
    }

    // The statement for `sql` (written with $N parameters), prepared once for this connection.
    sqlite3_stmt* statement(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        std::string text = schema::forSqlite(sql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(std::string("the board's database: ") + sqlite3_errmsg(db_));
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

  private:
    // Called by SQLite while another process holds the lock: polls every millisecond (rather than at the
    // growing steps of sqlite3_busy_timeout, up to a tenth of a second, that lose the lock to any writer
    // that asks in between) until `busyWait_` has passed since the wait began.
    static int waitForLock(void* self, int count) {
        auto* c = static_cast<SqliteConnection*>(self);
        auto now = std::chrono::steady_clock::now();
        if (count == 0) c->waitBegan_ = now;
        if (now - c->waitBegan_ >= c->busyWait_) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }

    sqlite3* db_ = nullptr;
    std::chrono::milliseconds busyWait_{0};
    std::chrono::steady_clock::time_point waitBegan_;
    // Keyed by the statement text's address: every text is one of the constants of the schema.
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// One use of a prepared statement: its parameters bound in order, its rows stepped through; reset when done.
class Query {
  public:
    Query(SqliteConnection& c, const char* sql) : c_(c), stmt_(c.statement(sql)) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    Query& integer(std::int64_t v) { return check(sqlite3_bind_int64(stmt_, ++bound_, v)); }
    Query& real(double v) { return check(sqlite3_bind_double(stmt_, ++bound_, v)); }
    Query& text(std::string_view v) {
        return check(sqlite3_bind_text64(stmt_, ++bound_, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    Query& blob(std::string_view v) {
        return check(
            sqlite3_bind_blob64(stmt_, ++bound_, v.empty() ? "" : v.data(), v.size(), SQLITE_TRANSIENT));
    }

    // True when a row came; false when the statement is done.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("the board's database: ") + sqlite3_errmsg(c_.db()));
    }
    void run() {
        while (step()) {
        }
    }

    std::int64_t integerAt(int col) { return sqlite3_column_int64(stmt_, col); }
    double realAt(int col) { return sqlite3_column_double(stmt_, col); }
    std::string textAt(int col) {
        const void* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);  // never negative
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

  private:
    Query& check(int rc) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("the board's database: ") + sqlite3_errstr(rc));
        return *this;
    }

    SqliteConnection& c_;
    sqlite3_stmt* stmt_;
    int bound_ = 0;
};

// The turns of one process's writers. A plain mutex: a waiting thread sleeps until the lock is given up and
// never gives up waiting; the writer that gives it up may take it again first, which keeps a busy writer's
// transactions together (a fair queue of tickets, tried first, filled the board half as fast again slower).
class WriteTurns {
  public:
    void take() { mutex_.lock(); }
    void giveUp() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// A transaction that rolls back unless committed. With `turns`, a transaction that writes: it waits for its
// turn among the process's writers, then takes the file's write lock at once; the turn ends with it.
class Transaction {
  public:
    Transaction(SqliteConnection& c, WriteTurns* turns) : c_(c), turns_(turns) {
        if (turns_) turns_->take();
        try {
            c_.exec(turns_ ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            if (turns_) turns_->giveUp();
            throw;
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (turns_) turns_->giveUp();
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

  private:
    SqliteConnection& c_;
    WriteTurns* turns_;
    bool done_ = false;
};

int schemaVersion(SqliteConnection& c) {
    c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db(), "SELECT version FROM schema_version", -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("the board's database: ") + sqlite3_errmsg(c.db()));
    }
    int version = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

// Brings the file's schema to the current version, in one transaction: a migration cut short by a crash
// leaves the file as it was.
void migrate(SqliteConnection& c, const std::string& path) {
    std::string mode;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(c.db(), "PRAGMA journal_mode = WAL", -1, &stmt, nullptr);
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    if (mode != "wal")
        throw std::runtime_error(path + ": cannot keep a write-ahead log (journal mode " + mode + ")");
    WriteTurns alone;  // the storage is not shared yet
    Transaction tx(c, &alone);
    int version = schemaVersion(c);
    if (version < 0) {
        c.exec("INSERT INTO schema_version (version) VALUES (0)");
        version = 0;
    }
    if (version > schema::currentVersion) {
        throw std::runtime_error(path + ": the board's schema is version " + std::to_string(version) +
                                 ", newer than this program's " + std::to_string(schema::currentVersion));
    }
    for (int v = version + 1; v <= schema::currentVersion; ++v) {
        for (const std::string& step : schema::migrationSteps(Dialect::Sqlite, v)) c.exec(step);
        c.exec("UPDATE schema_version SET version = " + std::to_string(v));
    }
    tx.commit();
}

class SqliteStorage final : public Storage {
  public:
    SqliteStorage(const std::string& path, const std::string& readPath, std::chrono::milliseconds busyWait)
        : pool_([path, busyWait] { return std::make_unique<SqliteConnection>(path, false, busyWait); }) {
        {
            auto c = pool_.take();
            migrate(*c, path);
        }
        if (!readPath.empty()) {
            readPool_ = std::make_unique<ConnectionPool<SqliteConnection>>([readPath, busyWait] {
                return std::make_unique<SqliteConnection>(readPath, true, busyWait);
            });
            auto c = readPool_->take();
            Transaction tx(*c, nullptr);
            sqlite3_stmt* stmt = nullptr;
            int version = -1;
            if (sqlite3_prepare_v2(c->db(), "SELECT version FROM schema_version", -1, &stmt, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                version = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
            if (version != schema::currentVersion) {
                throw std::runtime_error(readPath +
                                         ": the read database does not hold the board's schema version " +
                                         std::to_string(schema::currentVersion));
            }
        }
    }

    SubmitOutcome submit(std::string_view name, std::string_view tokenHash, std::string_view recording,
                         std::string_view sha256) override {
        auto c = pool_.take();
        Transaction tx(*c, &turns_);
        {
            Query q(*c, schema::nameTokenQuery);
            q.text(name);
            if (q.step() && q.textAt(0) != tokenHash)
                return {SubmitOutcome::Kind::NameTaken, 0, RunStatus::Queued};
        }
        {
            Query q(*c, schema::runBySha256Query);
            q.text(sha256);
            if (q.step()) {
                return {SubmitOutcome::Kind::Existing, q.integerAt(0),
                        schema::statusFromCode(q.integerAt(1))};
            }
        }
        std::string now = schema::utcNow();
        Query(*c, schema::bindNameStatement).text(name).text(tokenHash).text(now).run();
        std::int64_t id = 0;
        {
            Query q(*c, schema::addRunStatement);
            q.text(sha256).text(name).blob(recording).text(now);
            if (!q.step()) throw std::runtime_error("the board's database did not add the run");
            id = q.integerAt(0);
            q.run();
        }
        tx.commit();
        return {SubmitOutcome::Kind::Queued, id, RunStatus::Queued};
    }

    std::optional<ClaimedRun> claimNext(std::string_view worker, std::chrono::milliseconds lease) override {
        auto c = pool_.take();
        for (;;) {
            Transaction tx(*c, &turns_);
            std::int64_t now = nowMs();
            ClaimedRun claimed;
            std::int64_t attempts = 0;
            {
                Query q(*c, claimStatement);
                q.text(worker).integer(lease.count()).integer(now);
                if (!q.step()) return std::nullopt;
                claimed.id = q.integerAt(0);
                claimed.name = q.textAt(1);
                claimed.recording = q.textAt(2);
                attempts = q.integerAt(3);
                q.run();
            }
            if (attempts <= schema::maxAttempts) {
                tx.commit();
                return claimed;
            }
            Query(*c, schema::rejectWornOutStatement)
                .integer(claimed.id)
                .text(schema::tooManyAttemptsReason)
                .text(schema::utcNow())
                .run();
            tx.commit();
        }
    }

    bool finish(std::int64_t id, std::string_view worker, RunStatus status, std::string_view reason,
                const std::vector<StoredGame>& games) override {
        schema::checkAnswer(status, games);
        auto c = pool_.take();
        Transaction tx(*c, &turns_);
        std::string name, submittedAt;
        {
            Query q(*c, schema::finishRunStatement);
            q.integer(id)
                .text(worker)
                .integer(schema::statusCode(status))
                .text(reason)
                .text(schema::utcNow());
            if (!q.step()) return false;
            name = q.textAt(0);
            submittedAt = q.textAt(1);
            q.run();
        }
        for (const StoredGame& g : games) {
            Query(*c, schema::addGameStatement)
                .integer(id)
                .integer(g.game)
                .real(g.score)
                .integer(g.level)
                .integer(g.startLevel)
                .integer(g.rooms)
                .text(g.end)
                .integer(g.practice ? 1 : 0)
                .run();
        }
        if (status == RunStatus::Accepted) {
            for (const schema::BestOffer& o : schema::boardOffers(games)) {
                Query(*c, schema::offerBestStatement)
                    .integer(o.scope)
                    .text(name)
                    .real(o.game->score)
                    .integer(id)
                    .integer(o.game->game)
                    .integer(o.game->level)
                    .integer(o.game->rooms)
                    .text(submittedAt)
                    .run();
            }
        }
        tx.commit();
        return true;
    }

    std::optional<StoredRun> run(std::int64_t id) override {
        auto c = pool_.take();
        Transaction tx(*c, nullptr);
        StoredRun r;
        r.id = id;
        {
            Query q(*c, schema::runQuery);
            q.integer(id);
            if (!q.step()) return std::nullopt;
            r.status = schema::statusFromCode(q.integerAt(0));
            r.reason = q.textAt(1);
            r.name = q.textAt(2);
            r.submittedAt = q.textAt(3);
        }
        Query q(*c, schema::gamesQuery);
        q.integer(id);
        while (q.step()) {
            StoredGame g;
            g.game = schema::intFromRow(q.integerAt(0), "game number");
            g.score = q.realAt(1);
            g.level = schema::intFromRow(q.integerAt(2), "level");
            g.startLevel = schema::intFromRow(q.integerAt(3), "start level");
            g.rooms = schema::intFromRow(q.integerAt(4), "count of rooms");
            g.end = q.textAt(5);
            g.practice = q.integerAt(6) != 0;
            r.games.push_back(std::move(g));
        }
        return r;
    }

    std::optional<std::string> recording(std::int64_t id) override {
        auto c = pool_.take();
        Query q(*c, schema::recordingQuery);
        q.integer(id);
        if (!q.step()) return std::nullopt;
        return q.textAt(0);
    }

    std::vector<BoardEntry> board(int limit, std::optional<int> startLevel) override {
        std::vector<BoardEntry> entries;
        if (limit <= 0 || (startLevel && *startLevel < 0)) return entries;
        auto c = readPool_ ? readPool_->take() : pool_.take();
        Query q(*c, schema::boardQuery);
        q.integer(startLevel ? *startLevel : schema::allLevels).integer(limit);
        while (q.step()) {
            BoardEntry e;
            e.rank = static_cast<int>(entries.size()) + 1;  // at most `limit`, an int
            e.name = q.textAt(0);
            e.score = q.realAt(1);
            e.level = schema::intFromRow(q.integerAt(2), "level");
            e.rooms = schema::intFromRow(q.integerAt(3), "count of rooms");
            e.run = q.integerAt(4);
            e.game = schema::intFromRow(q.integerAt(5), "game number");
            e.date = q.textAt(6);
            entries.push_back(std::move(e));
        }
        return entries;
    }

    std::int64_t queueLength() override {
        auto c = pool_.take();
        Query q(*c, schema::queueLengthQuery);
        return q.step() ? q.integerAt(0) : 0;
    }

    bool healthy() override {
        try {
            auto c = pool_.take();
            c->exec("SELECT 1 FROM schema_version");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

  private:
    // $1 worker, $2 lease in ms, $3 now in ms: the oldest waiting run whose lease is free or over, leased.
    static constexpr const char* claimStatement =
        "UPDATE runs SET lease_worker = $1, lease_until = $3 + $2, attempts = attempts + 1 "
        "WHERE id = (SELECT id FROM runs WHERE status = 0 AND (lease_until IS NULL OR lease_until <= $3) "
        "ORDER BY id LIMIT 1) RETURNING id, name, recording, attempts";

    ConnectionPool<SqliteConnection> pool_;
    std::unique_ptr<ConnectionPool<SqliteConnection>> readPool_;
    WriteTurns turns_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const std::string& readPath,
                                           std::chrono::milliseconds busyWait) {
    if (path.empty()) throw std::runtime_error("sqlite: names no file");
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw std::runtime_error(folder.string() + ": cannot be made: " + error.message());
    }
    return std::make_unique<SqliteStorage>(path, readPath, busyWait);
}

}  // namespace vorlane::board
