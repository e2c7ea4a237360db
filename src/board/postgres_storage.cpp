// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage in PostgreSQL. Any number of servers share one database: the queue is the runs table,
// and a worker takes the oldest waiting run with FOR UPDATE SKIP LOCKED, so that workers in other processes
// skip the row it is taking instead of waiting on it, and leases it for a time counted on the database's
// clock. A run gets its answer in one conditional update, so it is answered once whichever server dies.
#include "board/postgres_storage.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <limits>
#include <stdexcept>

#include "board/schema.hpp"
#include "board/storage_pool.hpp"

namespace vorlane::board {

namespace {

using schema::Dialect;

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// The values of one statement's parameters, as libpq takes them: text, except the recording's bytes.
class Params {
  public:
    Params& text(std::string_view v) { return add(std::string(v), 0); }
    Params& integer(std::int64_t v) { return add(std::to_string(v), 0); }
    // The shortest text that reads back as the same double, whatever the process's locale.
    Params& real(double v) {
        char s[32];
        auto [end, ec] = std::to_chars(s, s + sizeof s, v);
        return add(std::string(s, ec == std::errc() ? end : s), 0);
    }
    Params& bytes(std::string_view v) { return add(std::string(v), 1); }

    int count() const { return static_cast<int>(values_.size()); }  // a statement's few parameters
    const char* const* values() {
        pointers_.clear();
        for (const std::string& v : values_) pointers_.push_back(v.c_str());
        return pointers_.data();
    }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

  private:
    // libpq takes each value's length as an int: a longer value is refused here rather than sent with its
    // length wrapped.
    Params& add(std::string v, int format) {
        if (v.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            throw std::length_error("the board's database: a value of " + std::to_string(v.size()) +
                                    " bytes is more than a statement takes");
        lengths_.push_back(static_cast<int>(v.size()));  // within an int, checked above
        formats_.push_back(format);
        values_.push_back(std::move(v));
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// A statement failed because the connection to the server is gone (the server restarted, a failover, a
// dropped link): the call may be made once more on a new connection. Each call is safe to make again: a
// submission finds its run by its bytes, a second claim leaves the first to its lease, and a finish that
// got through before the link broke is refused the second time.
struct ConnectionLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PgConnection {
  public:
    explicit PgConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw std::runtime_error("the board's database cannot be reached: " + why);
        }
        // Notices ("relation already exists, skipping") are not the server's to print.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection() { PQfinish(conn_); }

    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    Result exec(const char* sql) { return check(PQexec(conn_, sql)); }
    Result exec(const char* sql, Params& p) {
        return check(PQexecParams(conn_, sql, p.count(), nullptr, p.values(), p.lengths(), p.formats(), 0));
    }

  private:
    Result check(PGresult* raw) {
        Result r(raw);
        ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            std::string why = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            if (PQstatus(conn_) == CONNECTION_BAD) throw ConnectionLost("the board's database: " + why);
            throw std::runtime_error("the board's database: " + why);
        }
        return r;
    }

    PGconn* conn_ = nullptr;
};

using Pool = ConnectionPool<PgConnection>;

// A connection taken from the pool for one call. A call that fails leaves no transaction open behind it, and
// a connection the server dropped is not given back.
class Session {
  public:
    explicit Session(Pool& pool) : lease_(pool.take()) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (inTransaction_) {
            try {
                lease_->exec("ROLLBACK");
            } catch (const std::exception&) {
                lease_.markBroken();
            }
        }
        if (lease_->broken()) lease_.markBroken();
    }

    void begin() {
        lease_->exec("BEGIN");
        inTransaction_ = true;
    }
    void commit() {
        inTransaction_ = false;
        lease_->exec("COMMIT");
    }
    void rollback() {
        inTransaction_ = false;
        lease_->exec("ROLLBACK");
    }
    Result exec(const char* sql) { return lease_->exec(sql); }
    Result exec(const char* sql, Params& p) { return lease_->exec(sql, p); }
    Result exec(const char* sql, Params&& p) { return lease_->exec(sql, p); }

  private:
    Pool::Lease lease_;
    bool inTransaction_ = false;
};

std::string textAt(const Result& r, int row, int col) {
    // A value's length is never negative (0 for NULL).
    return std::string(PQgetvalue(r.get(), row, col),
                       static_cast<std::size_t>(PQgetlength(r.get(), row, col)));
}
std::int64_t integerAt(const Result& r, int row, int col) {
    return std::stoll(PQgetvalue(r.get(), row, col));
}
double realAt(const Result& r, int row, int col) {
    const char* text = PQgetvalue(r.get(), row, col);
    double v = 0;
    std::from_chars(text, text + PQgetlength(r.get(), row, col), v);
    return v;
}
std::string bytesAt(const Result& r, int row, int col) {
    std::size_t n = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, col)), &n);
    if (!raw) throw std::runtime_error("the board's database: a recording cannot be read back");
    std::string out(reinterpret_cast<const char*>(raw), n);
    PQfreemem(raw);
    return out;
}

int schemaVersionOf(Session& s) {
    Result r = s.exec("SELECT version FROM schema_version");
    return PQntuples(r.get()) ? schema::intFromRow(integerAt(r, 0, 0), "schema version") : -1;
}

// Brings the database's schema to the current version in one transaction. Servers starting at once take
// turns through an advisory lock held to the transaction's end.
void migrate(Pool& pool) {
    Session s(pool);
    s.begin();
    s.exec("SELECT pg_advisory_xact_lock(hashtext('vorlane-board schema ' || current_schema()))");
    s.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = schemaVersionOf(s);
    if (version < 0) {
        s.exec("INSERT INTO schema_version (version) VALUES (0)");
        version = 0;
    }
    if (version > schema::currentVersion) {
        throw std::runtime_error("the board's schema is version " + std::to_string(version) +
                                 ", newer than this program's " + std::to_string(schema::currentVersion));
    }
    for (int v = version + 1; v <= schema::currentVersion; ++v) {
        for (const std::string& step : schema::migrationSteps(Dialect::Postgres, v)) s.exec(step.c_str());
        s.exec("UPDATE schema_version SET version = $1", Params().integer(v));
    }
    s.commit();
}

class PostgresStorage final : public Storage {
  public:
    PostgresStorage(const std::string& url, const std::string& readUrl)
        : pool_([url] { return std::make_unique<PgConnection>(url); }) {
        migrate(pool_);
        if (!readUrl.empty()) {
            readPool_ = std::make_unique<Pool>([readUrl] { return std::make_unique<PgConnection>(readUrl); });
            Session s(*readPool_);
            int version = -1;
            try {
                version = schemaVersionOf(s);
            } catch (const ConnectionLost&) {
                throw;
            } catch (const std::runtime_error&) {
                // No schema_version table: a database the board never wrote.
            }
            if (version != schema::currentVersion) {
                throw std::runtime_error("the read database does not hold the board's schema version " +
                                         std::to_string(schema::currentVersion));
            }
        }
    }

    SubmitOutcome submit(std::string_view name, std::string_view tokenHash, std::string_view recording,
                         std::string_view sha256) override {
        return again([&]() -> SubmitOutcome {
            Session s(pool_);
            auto existing = [&]() -> std::optional<SubmitOutcome> {
                Result r = s.exec(schema::runBySha256Query, Params().text(sha256));
                if (PQntuples(r.get()) == 0) return std::nullopt;
                return SubmitOutcome{SubmitOutcome::Kind::Existing, integerAt(r, 0, 0),
                                     schema::statusFromCode(integerAt(r, 0, 1))};
            };
            auto boundToAnother = [&] {
                Result r = s.exec(schema::nameTokenQuery, Params().text(name));
                return PQntuples(r.get()) > 0 && textAt(r, 0, 0) != tokenHash;
            };
            const SubmitOutcome taken{SubmitOutcome::Kind::NameTaken, 0, RunStatus::Queued};
            if (boundToAnother()) return taken;
            if (auto e = existing()) return *e;
            // Another server may bind the name or add the same bytes between these reads and the writes: the
            // writes skip a row that is there by then, and what is there decides.
            s.begin();
            std::string now = schema::utcNow();
            s.exec(schema::bindNameStatement, Params().text(name).text(tokenHash).text(now));
            if (boundToAnother()) {
                s.rollback();
                return taken;
            }
            Result r =
                s.exec(schema::addRunStatement, Params().text(sha256).text(name).bytes(recording).text(now));
            if (PQntuples(r.get()) == 0) {
                s.rollback();
                if (auto e = existing()) return *e;
                throw std::runtime_error("the board's database did not add the run");
            }
            std::int64_t id = integerAt(r, 0, 0);
            s.commit();
            return {SubmitOutcome::Kind::Queued, id, RunStatus::Queued};
        });
    }

    std::optional<ClaimedRun> claimNext(std::string_view worker, std::chrono::milliseconds lease) override {
        return again([&]() -> std::optional<ClaimedRun> {
            Session s(pool_);
            for (;;) {
                Result r = s.exec(claimStatement, Params().text(worker).integer(lease.count()));
                if (PQntuples(r.get()) == 0) return std::nullopt;
                ClaimedRun claimed{integerAt(r, 0, 0), textAt(r, 0, 1), bytesAt(r, 0, 2)};
                if (integerAt(r, 0, 3) <= schema::maxAttempts) return claimed;
                s.exec(
                    schema::rejectWornOutStatement,
                    Params().integer(claimed.id).text(schema::tooManyAttemptsReason).text(schema::utcNow()));
            }
        });
    }

    bool finish(std::int64_t id, std::string_view worker, RunStatus status, std::string_view reason,
                const std::vector<StoredGame>& games) override {
        return again([&]() -> bool {
            schema::checkAnswer(status, games);
            Session s(pool_);
            s.begin();
            Result r = s.exec(schema::finishRunStatement, Params()
                                                              .integer(id)
                                                              .text(worker)
                                                              .integer(schema::statusCode(status))
                                                              .text(reason)
                                                              .text(schema::utcNow()));
            if (PQntuples(r.get()) == 0) {
                s.rollback();
                return false;
            }
            std::string name = textAt(r, 0, 0);
            std::string submittedAt = textAt(r, 0, 1);
            for (const StoredGame& g : games) {
                s.exec(schema::addGameStatement, Params()
                                                     .integer(id)
                                                     .integer(g.game)
                                                     .real(g.score)
                                                     .integer(g.level)
                                                     .integer(g.startLevel)
                                                     .integer(g.rooms)
                                                     .text(g.end)
                                                     .integer(g.practice ? 1 : 0));
            }
            if (status == RunStatus::Accepted) {
                for (const schema::BestOffer& o : schema::boardOffers(games)) {
                    s.exec(schema::offerBestStatement, Params()
                                                           .integer(o.scope)
                                                           .text(name)
                                                           .real(o.game->score)
                                                           .integer(id)
                                                           .integer(o.game->game)
                                                           .integer(o.game->level)
                                                           .integer(o.game->rooms)
                                                           .text(submittedAt));
                }
            }
            s.commit();
            return true;
        });
    }

    std::optional<StoredRun> run(std::int64_t id) override {
        return again([&]() -> std::optional<StoredRun> {
            Session s(pool_);
            Result r = s.exec(schema::runQuery, Params().integer(id));
            if (PQntuples(r.get()) == 0) return std::nullopt;
            StoredRun run;
            run.id = id;
            run.status = schema::statusFromCode(integerAt(r, 0, 0));
            run.reason = textAt(r, 0, 1);
            run.name = textAt(r, 0, 2);
            run.submittedAt = textAt(r, 0, 3);
            Result g = s.exec(schema::gamesQuery, Params().integer(id));
            for (int i = 0; i < PQntuples(g.get()); ++i) {
                StoredGame game;
                game.game = schema::intFromRow(integerAt(g, i, 0), "game number");
                game.score = realAt(g, i, 1);
                game.level = schema::intFromRow(integerAt(g, i, 2), "level");
                game.startLevel = schema::intFromRow(integerAt(g, i, 3), "start level");
                game.rooms = schema::intFromRow(integerAt(g, i, 4), "count of rooms");
                game.end = textAt(g, i, 5);
                game.practice = integerAt(g, i, 6) != 0;
                run.games.push_back(std::move(game));
            }
            return run;
        });
    }

    std::optional<std::string> recording(std::int64_t id) override {
        return again([&]() -> std::optional<std::string> {
            Session s(pool_);
            Result r = s.exec(schema::recordingQuery, Params().integer(id));
            if (PQntuples(r.get()) == 0) return std::nullopt;
            return bytesAt(r, 0, 0);
        });
    }

    std::vector<BoardEntry> board(int limit, std::optional<int> startLevel) override {
        return again([&]() -> std::vector<BoardEntry> {
            std::vector<BoardEntry> entries;
            if (limit <= 0 || (startLevel && *startLevel < 0)) return entries;
            Session s(readPool_ ? *readPool_ : pool_);
            Result r = s.exec(schema::boardQuery,
                              Params().integer(startLevel ? *startLevel : schema::allLevels).integer(limit));
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                BoardEntry e;
                e.rank = i + 1;
                e.name = textAt(r, i, 0);
                e.score = realAt(r, i, 1);
                e.level = schema::intFromRow(integerAt(r, i, 2), "level");
                e.rooms = schema::intFromRow(integerAt(r, i, 3), "count of rooms");
                e.run = integerAt(r, i, 4);
                e.game = schema::intFromRow(integerAt(r, i, 5), "game number");
                e.date = textAt(r, i, 6);
                entries.push_back(std::move(e));
            }
            return entries;
        });
    }

    std::int64_t queueLength() override {
        return again([&]() -> std::int64_t {
            Session s(pool_);
            Result r = s.exec(schema::queueLengthQuery);
            return integerAt(r, 0, 0);
        });
    }

    bool healthy() override {
        try {
            return again([&] {
                Session s(pool_);
                s.exec("SELECT 1");
                return true;
            });
        } catch (const std::exception&) {
            return false;
        }
    }

  private:
    // Makes a call, and once more when the connection was lost: the connections kept from before are
    // dropped too (after a restart of the server every one of them is gone), so the second try opens a new
    // one.
    template <typename F>
    auto again(F&& call) -> decltype(call()) {
        try {
            return call();
        } catch (const ConnectionLost&) {
            pool_.clear();
            if (readPool_) readPool_->clear();
            return call();
        }
    }

    // $1 worker, $2 lease in ms: the oldest waiting run whose lease is free or over, leased, skipping the
    // rows other workers are taking at this moment.
    static constexpr const char* claimStatement =
        "UPDATE runs SET lease_worker = $1, "
        "lease_until = (extract(epoch FROM clock_timestamp()) * 1000)::bigint + $2::bigint, "
        "attempts = attempts + 1 "
        "WHERE id = (SELECT id FROM runs WHERE status = 0 AND (lease_until IS NULL OR "
        "lease_until <= (extract(epoch FROM clock_timestamp()) * 1000)::bigint) "
        "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, name, recording, attempts";

    Pool pool_;
    std::unique_ptr<Pool> readPool_;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const std::string& readUrl) {
    return std::make_unique<PostgresStorage>(url, readUrl);
}

}  // namespace vorlane::board
