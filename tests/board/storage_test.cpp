// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage, one suite run against the SQLite form and a real PostgreSQL: names bound to tokens,
// the same bytes as one run, the queue under threads and connections, lost leases, the board's order, its
// index, migrations from an older schema and a process killed in the middle of its writes.
#include "board/storage.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "board/schema.hpp"
#include "board/sqlite_storage.hpp"

namespace vorlane::board {
namespace {

using namespace std::chrono_literals;
using Kind = SubmitOutcome::Kind;

// Hashes by xor and multiply over 64 bits and appends the length, so equal bytes give equal
// digests; "run a" ends in 00000005. The storage takes its digest from the caller, so any stable
// value serves here. Reading through unsigned char keeps a byte such as 0xff from being
// sign-extended into the hash.
std::string digestOf(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char s[40];
    std::snprintf(s, sizeof s, "%016llx%08zx", static_cast<unsigned long long>(h), bytes.size());
    return s;
}

// Level and rooms are derived from the arguments: game(1, 1250.5, 1) ends at level 2 with 3 rooms.
// Tests rely on those derived values, so a change to the sums here changes what they must expect.
StoredGame game(int number, double score, int startLevel, bool practice = false) {
    StoredGame g;
    g.game = number;
    g.score = score;
    g.startLevel = startLevel;
    g.level = startLevel + 1;
    g.rooms = number + 2;
    g.end = "over";
    g.practice = practice;
    return g;
}

// An empty variable counts as unset, so the PostgreSQL cases are skipped rather than tried with an
// empty URL.
const char* postgresUrl() {
    const char* url = std::getenv("VORLANE_TEST_POSTGRES");
    return url && *url ? url : nullptr;
}

// A fresh database for each test: an SQLite file in a folder of its own, or a PostgreSQL schema of its own
// (its URL sets the search path), dropped afterwards.
class StorageTest : public ::testing::TestWithParam<std::string> {
  protected:
    // The process id keeps test programs running side by side apart, and the counter does so for
    // tests within one process. A skip returns before either the schema name or the folder is set,
    // which leaves TearDown with nothing to remove.
    void SetUp() override {
        static std::atomic<int> counter{0};
        std::string unique = std::to_string(getpid()) + "_" + std::to_string(counter++);
        if (GetParam() == "postgresql") {
            const char* base = postgresUrl();
            if (!base) {
                GTEST_SKIP()
                    << "no PostgreSQL: set VORLANE_TEST_POSTGRES=postgresql://... to run these cases "
                       "(scripts/with-postgres.sh starts one)";
            }
            // Set just before the schema is made, since TearDown takes a name that is not empty as
            // a schema to drop.
            schemaName_ = "vorlane_test_" + unique;
            std::string b = base;
            rawSql(b, "CREATE SCHEMA " + schemaName_);
            // The setting travels inside the URL, so every connection opened from it lands in the
            // test's schema. %3D is the encoded '=' within the option's value, and a base URL that
            // already has a query is continued with '&' instead of '?'.
            url_ =
                b + (b.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schemaName_;
        } else {
            folder_ = std::filesystem::temp_directory_path() / ("vorlane_storage_test_" + unique);
            // Process ids are used again in time, so a folder left by an earlier run that crashed
            // could have this very name. The folder is not made here; opening the storage or
            // calling sql() does that.
            std::filesystem::remove_all(folder_);
            url_ = "sqlite:" + (folder_ / "board.sqlite").string();
        }
    }

    void TearDown() override {
        // The base URL cannot be null here, because the schema name is set only after SetUp has
        // found one. CASCADE takes the tables along with the schema.
        if (!schemaName_.empty()) rawSql(postgresUrl(), "DROP SCHEMA " + schemaName_ + " CASCADE");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    bool postgres() const { return GetParam() == "postgresql"; }
    schema::Dialect dialect() const {
        return postgres() ? schema::Dialect::Postgres : schema::Dialect::Sqlite;
    }

    // Each call makes a separate storage on the same database, so a test can hold two at once or
    // reopen one after closing it.
    std::unique_ptr<Storage> open() { return openStorage(url_); }

    // Runs SQL on the test's database itself, beside the storage, and gives back the rows' first column.
    std::vector<std::string> sql(const std::string& text) {
        // The URL with the search path is used, so table names without a schema mean the test's
        // own tables.
        if (postgres()) return rawSql(url_, text);
        // A test may call this before any storage was opened, as the migration test does, and
        // SQLite makes a missing file but not a missing folder.
        std::filesystem::create_directories(folder_);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((folder_ / "board.sqlite").c_str(), &db), SQLITE_OK);
        std::vector<std::string> rows;
        // The callback runs once per row and returns 0 to go on. It joins all the columns with
        // spaces because EXPLAIN QUERY PLAN puts its readable text in the last one; a null column
        // reads as empty text.
        sqlite3_exec(
            db, text.c_str(),
            [](void* out, int n, char** values, char**) {
                std::string row;
                for (int i = 0; i < n; ++i) row += std::string(i ? " " : "") + (values[i] ? values[i] : "");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        // Must come before the close, as both the code and the message are read from the open
        // handle.
        EXPECT_EQ(sqlite3_errcode(db), SQLITE_OK) << sqlite3_errmsg(db) << " in " << text;
        sqlite3_close(db);
        return rows;
    }

    // Takes a URL instead of using the test's own, so that SetUp and TearDown can reach the base
    // database to make and drop schemas. Each call opens and closes its own connection, so a SET
    // lasts only for the statements sent in the same text.
    static std::vector<std::string> rawSql(const std::string& url, const std::string& text) {
        PGconn* c = PQconnectdb(url.c_str());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        // Without this, libpq prints notices to stderr, such as the list of objects a DROP ...
        // CASCADE takes along.
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        std::vector<std::string> rows;
        PGresult* r = PQexec(c, text.c_str());
        // PQexec runs all the statements in the text but returns the last one's result, or that of
        // the one that failed. Rows of an earlier SELECT in the same text are therefore not seen.
        for (PGresult* next = r; next; next = PQgetResult(c)) {
            ExecStatusType s = PQresultStatus(next);
            EXPECT_TRUE(s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK)
                << PQresultErrorMessage(next) << " in " << text;
            for (int i = 0; i < PQntuples(next); ++i) rows.push_back(PQgetvalue(next, i, 0));
            PQclear(next);
        }
        PQfinish(c);
        return rows;
    }

    // What open() passes on; for PostgreSQL it already holds a query part, so further options can
    // be added with '&'.
    std::string url_;
    // Empty for SQLite and for a skipped test.
    std::string schemaName_;
    // Empty for PostgreSQL and for a skipped test.
    std::filesystem::path folder_;
};

// The token is derived from the name, so submitting twice under one name is always the same
// player. Both a new run and a known one pass; only a refused name fails the test.
std::int64_t submitted(Storage& s, const std::string& name, const std::string& bytes) {
    SubmitOutcome o = s.submit(name, "token-of-" + name, bytes, digestOf(bytes));
    EXPECT_NE(o.kind, Kind::NameTaken) << name;
    return o.id;
}

TEST_P(StorageTest, TheFirstRunUnderANameBindsItToItsToken) {
    auto store = open();
    const std::string sly = "x'); DROP TABLE runs; --";
    struct Step {
        std::string name, token, bytes;
        Kind expected;
        int sameAs;  // the step whose run this is, for Existing
    };
    // The steps share one database and build on each other, so their order matters: step 6 is
    // refused only because step 5 bound BO to t3.
    const std::vector<Step> steps = {
        {"ANNA", "t1", "run a", Kind::Queued, -1},
        {"ANNA", "t2", "run b", Kind::NameTaken, -1},  // another token: refused
        {"ANNA", "t1", "run b", Kind::Queued, -1},     // the binding token: a second run
        {"ANNA", "t2", "run a", Kind::NameTaken, -1},  // known bytes, wrong token: nothing given away
        {"BO", "t2", "run a", Kind::Existing, 0},      // the same bytes under another name: the first run
        {"BO", "t3", "run c", Kind::Queued, -1},       // ... which did not bind BO to t2
        {"BO", "t2", "run d", Kind::NameTaken, -1},    // BO is t3's now
        {sly, "t4", "run e", Kind::Queued, -1},        // a name is a value, never SQL text
        {"anna", "t5", "run f", Kind::Queued, -1},     // names are exact: another case is another name
    };
    // Gets one entry per step, refused ones included, so that a step's number is also its index
    // here and sameAs can point back.
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        SubmitOutcome o = store->submit(st.name, st.token, st.bytes, digestOf(st.bytes));
        EXPECT_EQ(o.kind, st.expected) << "step " << i << ": " << st.name << " with " << st.token;
        if (st.sameAs >= 0) {
            EXPECT_EQ(o.id, ids[st.sameAs]) << "step " << i;
        }
        ids.push_back(o.id);
    }
    EXPECT_EQ(store->run(ids[7])->name, sly);
    EXPECT_EQ(store->run(ids[0])->name, "ANNA");
    // Five steps were queued (0, 2, 5, 7 and 8); the refused ones and the repeated bytes of step 4
    // added nothing.
    EXPECT_EQ(store->queueLength(), 5);
}

TEST_P(StorageTest, TheSameBytesAreOneRunAndComeBackExactly) {
    auto store = open();
    std::string bytes = "# vorlane recording\r\n0 control keyboard\n";
    // The length is given because the literal begins with a NUL, at which a plain C string would
    // end and add nothing. The four bytes are also not valid UTF-8, so a storage that treated
    // recordings as text would fail or change them.
    bytes += std::string("\0\xff\x80\x01", 4);
    while (bytes.size() < 300000) bytes += "p10 key Right\n";
    SubmitOutcome first = store->submit("ANNA", "t1", bytes, digestOf(bytes));
    ASSERT_EQ(first.kind, Kind::Queued);
    EXPECT_EQ(store->recording(first.id), bytes);

    // A known recording is answered with the run's present status, so this asks while it is queued
    // and again below once it is rejected.
    SubmitOutcome again = store->submit("ANNA", "t1", bytes, digestOf(bytes));
    EXPECT_EQ(again.kind, Kind::Existing);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.status, RunStatus::Queued);

    auto claimed = store->claimNext("w", 30s);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->recording, bytes);
    EXPECT_EQ(claimed->name, "ANNA");
    // Games are handed over with a rejection too: the run keeps them for its own page of results,
    // while the board must stay empty.
    ASSERT_TRUE(store->finish(first.id, "w", RunStatus::Rejected, "game 2 claims 900, the server saw 700",
                              {game(1, 1250.5, 1), game(2, 700, 2, true)}));
    SubmitOutcome later = store->submit("ANNA", "t1", bytes, digestOf(bytes));
    EXPECT_EQ(later.kind, Kind::Existing);
    EXPECT_EQ(later.status, RunStatus::Rejected);

    auto run = store->run(first.id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, RunStatus::Rejected);
    EXPECT_EQ(run->reason, "game 2 claims 900, the server saw 700");
    // The form is 2027-01-01T10:00:00Z: ten characters of date, the T, eight of time and the Z
    // make 20.
    EXPECT_EQ(run->submittedAt.size(), 20u) << run->submittedAt;
    EXPECT_EQ(run->submittedAt.back(), 'Z');
    ASSERT_EQ(run->games.size(), 2u);
    // The half is exact in binary, so plain equality is right, and it would be lost if scores were
    // stored as whole numbers.
    EXPECT_EQ(run->games[0].score, 1250.5);
    EXPECT_EQ(run->games[0].rooms, 3);
    EXPECT_EQ(run->games[0].end, "over");
    EXPECT_TRUE(run->games[1].practice);
    EXPECT_EQ(run->games[1].startLevel, 2);
    EXPECT_TRUE(store->board(10, std::nullopt).empty()) << "a rejected run reached the board";

    // An unknown id gives an empty result and does not throw.
    EXPECT_FALSE(store->run(first.id + 1000));
    EXPECT_FALSE(store->recording(first.id + 1000));
}

TEST_P(StorageTest, TheQueueGivesEachRunToOneWorkerAcrossThreadsAndConnections) {
    // Two storages on one database stand for two server processes; four threads each.
    std::unique_ptr<Storage> stores[2] = {open(), open()};
    constexpr int runs = 120, threadsPerStore = 4;
    // Sized before the threads start, and each thread writes only its own map, so no lock is
    // needed.
    std::vector<std::map<std::string, std::int64_t>> seen(2 * threadsPerStore);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * threadsPerStore; ++t) {
        threads.emplace_back([&, t] {
            // Every thread submits every run, each in its own order: the same bytes must be one run.
            for (int i = 0; i < runs; ++i) {
                // 7 shares no factor with 120, so each thread goes through all 120 runs exactly
                // once, from its own starting point: thread 0 takes 0, 7, 14 and thread 1 takes
                // 13, 20, 27.
                std::string bytes = "run " + std::to_string((i * 7 + t * 13) % runs);
                // Cutting off "run " puts "run 20" under the name P20. The threads share one
                // token, so whichever comes first binds the name and the others are not refused.
                SubmitOutcome o = stores[t % 2]->submit("P" + bytes.substr(4), "tok", bytes, digestOf(bytes));
                seen[t][bytes] = o.id;
            }
        });
    }
    // All submitting must be over before any claiming starts, or a worker could find the queue
    // empty and stop early.
    for (auto& th : threads) th.join();
    threads.clear();
    std::set<std::int64_t> ids;
    for (const auto& [bytes, id] : seen[0]) ids.insert(id);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(runs));
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]) << "two threads got different runs for the same bytes";

    std::mutex mutex;
    // A multiset, so that a run handed out twice shows as a count of 2; a set would hide it.
    std::multiset<std::int64_t> taken;
    std::atomic<int> refused{0};
    for (int t = 0; t < 2 * threadsPerStore; ++t) {
        threads.emplace_back([&, t] {
            Storage& s = *stores[t % 2];
            std::string worker = "worker-" + std::to_string(t);
            // A worker stops at the first empty answer. The 60 second lease is far longer than the
            // work between claim and finish, so a second hand-out would be a fault of the queue
            // and not a lease run out.
            while (auto claimed = s.claimNext(worker, 60s)) {
                {
                    // The lock covers only the shared list and is released before finish, so that
                    // the workers' answers really meet in the database.
                    std::lock_guard lock(mutex);
                    taken.insert(claimed->id);
                }
                if (!s.finish(claimed->id, worker, RunStatus::Accepted, "", {game(1, claimed->id % 17, 1)})) {
                    ++refused;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(runs));
    for (std::int64_t id : ids) {
        EXPECT_EQ(taken.count(id), 1u) << "run " << id;
        EXPECT_EQ(stores[0]->run(id)->status, RunStatus::Accepted) << "run " << id;
    }
    EXPECT_EQ(stores[1]->queueLength(), 0);
    // Each run has a name of its own, so one best game per name gives as many places as there are
    // runs.
    EXPECT_EQ(stores[1]->board(1000, std::nullopt).size(), static_cast<std::size_t>(runs));
}

TEST_P(StorageTest, ALostLeaseIsTakenAgainAndTheLateAnswerRefused) {
    auto store = open();
    std::int64_t r1 = submitted(*store, "A", "r1"), r2 = submitted(*store, "B", "r2");

    // The short lease is meant to run out within the test and the 60 second one is not. Claims
    // come in order of submission, so "a" gets r1.
    auto a = store->claimNext("a", 300ms);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, r1);
    auto b = store->claimNext("b", 60s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, r2);
    EXPECT_FALSE(store->claimNext("b", 60s)) << "a leased run was handed out again";
    // A leased run still counts as queued until it is answered.
    EXPECT_EQ(store->queueLength(), 2);

    std::this_thread::sleep_for(450ms);  // a's lease runs out, as when its server is killed
    auto again = store->claimNext("b", 60s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, r1);
    EXPECT_FALSE(store->finish(r1, "a", RunStatus::Accepted, "", {game(1, 500, 1)}))
        << "a lost lease answered";
    // The first answer settles the run. The next line shows that even the worker that held the
    // lease cannot change it afterwards, and the checks below that the refused games were not
    // stored.
    EXPECT_TRUE(store->finish(r1, "b", RunStatus::Rejected, "not a recording", {}));
    EXPECT_FALSE(store->finish(r1, "b", RunStatus::Accepted, "", {game(1, 500, 1)})) << "answered twice";
    EXPECT_EQ(store->run(r1)->status, RunStatus::Rejected);
    EXPECT_EQ(store->run(r1)->reason, "not a recording");
    EXPECT_TRUE(store->run(r1)->games.empty());

    // A lease that ran out while nobody took the run still gives its worker the answer.
    std::int64_t r3 = submitted(*store, "C", "r3");
    // r2 is still leased to "b" and r1 is answered, so r3 is the only run free to take.
    ASSERT_EQ(store->claimNext("c", 50ms)->id, r3);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(store->finish(r3, "c", RunStatus::Accepted, "", {game(1, 10, 1)}));
    EXPECT_FALSE(store->finish(r2 + 100, "b", RunStatus::Accepted, "", {})) << "a run that is not there";

    // A run whose worker dies every time is given up after a few tries, with its reason, not handed out for
    // ever.
    std::int64_t r4 = submitted(*store, "D", "r4");
    // Each lease of 1 ms is over after the 20 ms sleep, so every turn takes r4 again and uses up
    // one more try.
    for (int i = 0; i < schema::maxAttempts; ++i) {
        auto c = store->claimNext("dies", 1ms);
        ASSERT_TRUE(c) << "try " << i + 1;
        EXPECT_EQ(c->id, r4);
        std::this_thread::sleep_for(20ms);
    }
    // This claim finds r4 with its tries spent: it hands out nothing and leaves the run rejected,
    // as the next checks show.
    EXPECT_FALSE(store->claimNext("next", 60s));
    EXPECT_EQ(store->run(r4)->status, RunStatus::Rejected);
    EXPECT_EQ(store->run(r4)->reason, schema::tooManyAttemptsReason);
    // "b" has held r2 since the start of the test, well within its 60 seconds. With this answer
    // the queue is empty.
    EXPECT_TRUE(store->finish(r2, "b", RunStatus::Accepted, "", {game(1, 20, 1)}));
    EXPECT_EQ(store->queueLength(), 0);
}

TEST_P(StorageTest, TheBoardHasEachNamesBestGameWithTiesToTheEarlierRun) {
    auto store = open();
    struct Run {
        std::string name;
        RunStatus status;
        std::vector<StoredGame> games;
    };
    const std::vector<Run> runs = {
        {"ANNA", RunStatus::Accepted, {game(1, 1000, 1), game(2, 3000, 3, true)}},  // 0; practice never ranks
        {"BO", RunStatus::Accepted, {game(1, 2000, 1)}},                            // 1
        {"CY", RunStatus::Accepted, {game(1, 2000, 3)}},                            // 2: ties BO, a later run
        {"ANNA", RunStatus::Accepted, {game(1, 2500, 1), game(2, 2500, 3)}},        // 3: a tie inside a run
        {"DEE", RunStatus::Rejected, {game(1, 9000, 1)}},                           // 4: never ranked
        {"BO", RunStatus::Accepted, {game(1, 2000, 3)}},                            // 5: ties BO's own run 1
        {"EVE", RunStatus::Accepted, {game(1, 0, 2)}},                              // 6: nothing scored
        {"FAY", RunStatus::Accepted, {game(1, 5000, 4, true)}},                     // 7: practice only
    };
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < runs.size(); ++i)
        ids.push_back(submitted(*store, runs[i].name, "r" + std::to_string(i)));
    // Answered last first, as a busy queue may: the earlier run still wins a tie.
    while (store->claimNext("w", 60s)) {
    }
    // The index is unsigned, so it is tested before it is lowered; counting down with i >= 0 would
    // not end.
    for (std::size_t i = runs.size(); i-- > 0;) {
        ASSERT_TRUE(store->finish(ids[i], "w", runs[i].status, "", runs[i].games));
    }

    struct Expected {
        std::string name;
        double score;
        // run is an index into the list of runs above, not a stored id, while game counts from 1
        // as the storage does.
        int run, game;
    };
    struct Case {
        std::optional<int> startLevel;
        int limit;
        std::vector<Expected> board;
    };
    // Best games are picked separately for each start level. BO stands with run 1 on the whole
    // board but with run 5 at level 3, behind CY's earlier run 2. ANNA's 3000 at level 3 was
    // practice, so her 2500 counts there. Level -1 must give an empty board, though the board
    // query itself is given -1 for the whole board.
    const std::vector<Case> cases = {
        {std::nullopt, 100, {{"ANNA", 2500, 3, 1}, {"BO", 2000, 1, 1}, {"CY", 2000, 2, 1}, {"EVE", 0, 6, 1}}},
        {std::nullopt, 2, {{"ANNA", 2500, 3, 1}, {"BO", 2000, 1, 1}}},
        {1, 100, {{"ANNA", 2500, 3, 1}, {"BO", 2000, 1, 1}}},
        {3, 100, {{"ANNA", 2500, 3, 2}, {"CY", 2000, 2, 1}, {"BO", 2000, 5, 1}}},
        {2, 100, {{"EVE", 0, 6, 1}}},
        {4, 100, {}},
        {-1, 100, {}},
        {std::nullopt, 0, {}},
    };
    for (const Case& c : cases) {
        std::string label = "level " + (c.startLevel ? std::to_string(*c.startLevel) : "any") + ", limit " +
                            std::to_string(c.limit);
        auto board = store->board(c.limit, c.startLevel);
        ASSERT_EQ(board.size(), c.board.size()) << label;
        for (std::size_t i = 0; i < board.size(); ++i) {
            const Expected& e = c.board[i];
            EXPECT_EQ(board[i].rank, static_cast<int>(i) + 1) << label;
            EXPECT_EQ(board[i].name, e.name) << label << ", place " << i + 1;
            EXPECT_EQ(board[i].score, e.score) << label << ", place " << i + 1;
            EXPECT_EQ(board[i].run, ids[e.run]) << label << ", place " << i + 1;
            EXPECT_EQ(board[i].game, e.game) << label << ", place " << i + 1;
            // Works because the games of each run above are numbered 1, 2 in the order they are
            // listed.
            const StoredGame& g = runs[e.run].games[e.game - 1];
            EXPECT_EQ(board[i].level, g.level) << label;
            EXPECT_EQ(board[i].rooms, g.rooms) << label;
            // A place carries the time the run was submitted, not when it was answered.
            EXPECT_EQ(board[i].date, store->run(ids[e.run])->submittedAt) << label;
        }
    }
}

TEST_P(StorageTest, TheBoardAndTheQueueAreReadFromTheirIndexes) {
    auto store = open();
    auto plan = [&](const std::string& query) {
        std::string text;
        // The settings and the EXPLAIN go in one text because they last only as long as the
        // connection, and sql() opens a new one for each call. The rows that come back are those
        // of the last statement, the plan.
        if (postgres()) {
            // A small table is cheaper to read whole and sort; the question is whether an index answers it in
            // order.
            for (const std::string& row :
                 sql("SET enable_seqscan = off; SET enable_bitmapscan = off; EXPLAIN " + query))
                text += row + "\n";
        } else {
            for (const std::string& row : sql("EXPLAIN QUERY PLAN " + query)) text += row + "\n";
        }
        return text;
    };
    // Puts the values into the query's text, as these plans are asked for without bound
    // parameters. It goes from the highest number down, so that $1 is not replaced inside $10. A
    // value must not contain its own placeholder, or the search would not end.
    auto literal = [](std::string q, const std::vector<std::string>& values) {
        for (std::size_t i = values.size(); i > 0; --i) {
            std::string p = "$" + std::to_string(i);
            for (auto at = q.find(p); at != std::string::npos; at = q.find(p))
                q.replace(at, p.size(), values[i - 1]);
        }
        return q;
    };
    struct Case {
        std::string what, query, index;
    };
    const std::vector<Case> cases = {
        {"the board", literal(schema::boardQuery, {"-1", "100"}), "board_order"},
        {"a level's board", literal(schema::boardQuery, {"3", "100"}), "board_order"},
        {"the next run",
         "SELECT id FROM runs WHERE status = 0 AND (lease_until IS NULL OR lease_until <= 5) "
         "ORDER BY id LIMIT 1",
         "runs_queued"},
    };
    for (const Case& c : cases) {
        std::string p = plan(c.query);
        EXPECT_NE(p.find(c.index), std::string::npos) << c.what << " is not read through " << c.index << ":\n"
                                                      << p;
        // SQLite reports a separate sorting step as a TEMP B-TREE and PostgreSQL as a Sort node.
        // Either would mean that the index does not deliver the rows in the order asked for.
        EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << c.what << " is sorted as it is read:\n" << p;
        EXPECT_EQ(p.find("Sort"), std::string::npos) << c.what << " is sorted as it is read:\n" << p;
        if (c.index == "board_order") {
            // The board has to be answered without touching the runs table. The leading space
            // matches the name where a plan gives the table being read.
            EXPECT_EQ(p.find(" runs"), std::string::npos) << c.what << " reads the runs:\n" << p;
        }
    }
}

TEST_P(StorageTest, AnOlderSchemaIsMigratedAndANewerOneRefused) {
    // A database as the first version of the schema left it, with runs in every state.
    sql("CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1)");
    // Brings the tables to version 1 only, so that opening the storage later has real migrating to
    // do.
    for (const std::string& step : schema::migrationSteps(dialect(), 1)) sql(step);
    // The games name their runs by number, which relies on the ids being given as 1 to 4 in the
    // order of these rows. The last value of a game marks practice, and a run's status is 0
    // queued, 1 accepted or 2 rejected.
    sql("INSERT INTO names VALUES ('ANNA', 'h1', 'x'), ('BO', 'h2', 'x'), ('CY', 'h3', 'x');"
        "INSERT INTO runs (sha256, name, recording, submitted_at, status, reason) VALUES"
        " ('s1', 'ANNA', 'rec 1', '2027-01-01T10:00:00Z', 1, ''),"
        " ('s2', 'BO', 'rec 2', '2027-01-01T11:00:00Z', 1, ''),"
        " ('s3', 'CY', 'rec 3', '2027-01-01T12:00:00Z', 2, 'claims differ'),"
        " ('s4', 'ANNA', 'rec 4', '2027-01-01T13:00:00Z', 0, '');"
        "INSERT INTO games VALUES (1, 1, 700, 2, 1, 1, 'over', 0), (1, 2, 4000, 6, 5, 5, 'over', 1),"
        " (2, 1, 900, 3, 2, 2, 'left', 0), (2, 2, 900, 2, 1, 1, 'over', 0), (3, 1, 9000, 9, 1, 9, 'over', "
        "0)");

    auto store = open();
    EXPECT_EQ(sql("SELECT version FROM schema_version"),
              std::vector<std::string>{std::to_string(schema::currentVersion)});
    auto board = store->board(10, std::nullopt);
    // Only two names remain: CY's 9000 belongs to a rejected run, and ANNA's 4000 was practice,
    // which leaves her 700. BO's two games tie at 900 and the first one wins.
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].name, "BO");
    EXPECT_EQ(board[0].score, 900);
    EXPECT_EQ(board[0].game, 1);
    EXPECT_EQ(board[0].date, "2027-01-01T11:00:00Z");
    EXPECT_EQ(board[1].name, "ANNA");
    EXPECT_EQ(board[1].score, 700);
    auto level1 = store->board(10, 1);
    ASSERT_EQ(level1.size(), 2u);
    EXPECT_EQ(level1[0].name, "BO");
    // BO's first game started at another level, so at level 1 the second game stands for BO.
    EXPECT_EQ(level1[0].game, 2);
    EXPECT_EQ(store->recording(4), "rec 4");
    auto waiting = store->claimNext("w", 60s);
    ASSERT_TRUE(waiting);
    // Run 4 is the only one stored as queued, so the migration must have kept its state as well as
    // its bytes.
    EXPECT_EQ(waiting->id, 4);
    // CY is still bound to h3 after the migration: that token queues a run and the next line's
    // token is refused.
    EXPECT_EQ(store->submit("CY", "h3", "rec 5", "s5").kind, Kind::Queued);
    EXPECT_EQ(store->submit("CY", "h9", "rec 6", "s6").kind, Kind::NameTaken);
    // Closes the storage before the database is reopened and its version changed by hand.
    store.reset();

    // Opening again changes nothing; a schema from a newer program is refused, not misread.
    EXPECT_EQ(open()->board(10, std::nullopt).size(), 2u);
    sql("UPDATE schema_version SET version = " + std::to_string(schema::currentVersion + 1));
    try {
        open();
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this program's"), std::string::npos) << e.what();
    }
}

TEST_P(StorageTest, AProcessKilledInTheMiddleOfItsWritesLosesNothingItAnswered) {
    { open(); }  // the schema, made before the child starts writing
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // No storage is open in the parent at this point. Neither an SQLite handle nor a libpq
    // connection may be carried across a fork, so each process opens its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child submits, takes and answers runs as fast as it can, saying each answer once it has it.
        close(pipeEnds[0]);
        auto store = open();
        for (int i = 0; i < 100000; ++i) {
            std::string bytes = "killed run " + std::to_string(i);
            std::int64_t id = store->submit("K" + std::to_string(i % 7), "tok", bytes, digestOf(bytes)).id;
            // The lease is shorter than the parent's later 300 ms wait, so a run left in the
            // child's hands is free again by then.
            auto c = store->claimNext("child", 200ms);
            // The queue holds only the run just submitted, so the i-th id reported has the score
            // 10 * i, which the parent checks. The child leaves through _exit so that it does not
            // run the parent's exit handlers or flush its copied output.
            if (!c || !store->finish(c->id, "child", RunStatus::Accepted, "", {game(1, 10.0 * i, 1 + i % 3)}))
                _exit(3);
            // The id is sent only after finish has returned, so whatever the parent reads had
            // already been answered and must survive the kill.
            if (write(pipeEnds[1], &id, sizeof id) != sizeof id) _exit(4);
        }
        _exit(0);
    }
    // With the parent's copy of the writing end closed, a child that dies early makes read return
    // 0; otherwise the parent would wait for ever.
    close(pipeEnds[1]);
    std::vector<std::int64_t> answered;
    std::int64_t id = 0;
    while (answered.size() < 40 && read(pipeEnds[0], &id, sizeof id) == sizeof id) answered.push_back(id);
    // SIGKILL cannot be caught, so the child gets no chance to close its database or finish a
    // transaction.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    ASSERT_EQ(answered.size(), 40u) << "the child stopped early";
    // A child that had ended by itself, with one of its exit codes, would prove nothing about
    // being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not killed in the middle";

    auto store = open();
    double best = 0;
    for (std::size_t i = 0; i < answered.size(); ++i) {
        auto run = store->run(answered[i]);
        ASSERT_TRUE(run) << "answered run " << answered[i] << " was lost";
        EXPECT_EQ(run->status, RunStatus::Accepted);
        ASSERT_EQ(run->games.size(), 1u);
        EXPECT_EQ(run->games[0].score, 10.0 * static_cast<double>(i));
        // Scores rise with i, so the last one is the best: 390 after 40 runs.
        best = 10.0 * static_cast<double>(i);
    }
    // Whatever the child was in the middle of is either whole or not there: a run it submitted but had not
    // answered is still waiting, and is taken again once its lease runs out.
    std::this_thread::sleep_for(300ms);
    // Finds at most what the child had submitted but not finished. Such a run must be newer than
    // the last one reported, since the child reports each run before it starts the next.
    while (auto c = store->claimNext("after", 60s)) {
        EXPECT_GT(c->id, answered.back());
        EXPECT_TRUE(store->finish(c->id, "after", RunStatus::Rejected, "left by the killed process", {}));
    }
    EXPECT_EQ(store->queueLength(), 0);
    auto board = store->board(100, std::nullopt);
    ASSERT_FALSE(board.empty());
    // At least, not exactly: the child may have finished more runs after the 40 that were read.
    EXPECT_GE(board[0].score, best);
    // K0 was bound by the child's first run, so this shows both that the binding survived and that
    // the database still takes writes.
    EXPECT_EQ(store->submit("K0", "tok", "after the kill", digestOf("after the kill")).kind, Kind::Queued);
}

TEST_P(StorageTest, TheBoardIsReadFromTheReadDatabaseAndOnlyOneThatHoldsTheBoard) {
    // The primary itself stands for its replica here: the board goes through the read connections.
    auto store = openStorage(url_, url_);
    std::int64_t id = submitted(*store, "ANNA", "a run");
    ASSERT_EQ(store->claimNext("w", 60s)->id, id);
    ASSERT_TRUE(store->finish(id, "w", RunStatus::Accepted, "", {game(1, 750, 2)}));
    auto board = store->board(10, 2);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].name, "ANNA");
    EXPECT_EQ(board[0].score, 750);

    // A read database the board never wrote (a replica of something else) is refused as the server starts.
    std::string other;
    if (postgres()) {
        std::string base = postgresUrl();
        // The schema exists but is empty, so the connection succeeds and only the missing tables
        // can be the reason for the refusal.
        rawSql(base, "CREATE SCHEMA " + schemaName_ + "_other");
        other = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
                schemaName_ + "_other";
    } else {
        sqlite3* db = nullptr;
        sqlite3_open((folder_ / "other.sqlite").c_str(), &db);
        // A real SQLite database with a table of its own, so that it is refused for lacking the
        // board's schema and not for being unreadable.
        sqlite3_exec(db, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        other = "sqlite:" + (folder_ / "other.sqlite").string();
    }
    try {
        openStorage(url_, other);
        ADD_FAILURE() << "a read database without the board was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("does not hold the board's schema"), std::string::npos)
            << e.what();
    }
    // TearDown drops only the test's main schema, so this one is dropped here. The other SQLite
    // file lies in the test's folder and goes with it.
    if (postgres()) rawSql(postgresUrl(), "DROP SCHEMA " + schemaName_ + "_other CASCADE");
}

TEST_P(StorageTest, AStoredNumberBeyondAnIntIsRefusedNotReadAsAnother) {
    if (postgres()) GTEST_SKIP() << "PostgreSQL's INTEGER columns hold an int's range only";
    auto store = open();
    const std::int64_t id = submitted(*store, "ANNA", "a run");
    ASSERT_EQ(store->claimNext("w", 60s)->id, id);
    ASSERT_TRUE(store->finish(id, "w", RunStatus::Accepted, "", {game(1, 750, 2)}));
    // Rows changed by something other than the board: cut to an int, 2^32 + 1 would read as game 1 and
    // -2^32 + 3 as 3 rooms.
    const struct {
        const char* change;
        const char* undo;
        // The same game is stored in two tables, games for its run and board_best for the board,
        // so each changed row is read through the call that uses that table.
        bool board;  // read through the board, else through the run
        const char* reason;
    } cases[] = {
        {"UPDATE games SET game = 4294967297", "UPDATE games SET game = 1", false,
         "game number out of range"},
        {"UPDATE board_best SET rooms = -4294967293", "UPDATE board_best SET rooms = 3", true,
         "count of rooms out of range"},
    };
    for (const auto& c : cases) {
        // Changed, read and put back in turn, so that each case meets only its own bad number. The
        // undo values are what game(1, 750, 2) stores: game 1 with 1 + 2 = 3 rooms.
        sql(c.change);
        try {
            if (c.board) {
                store->board(10, std::nullopt);
            } else {
                store->run(id);
            }
            ADD_FAILURE() << c.change << ": read as if it were another number";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.change << ": " << e.what();
        }
        sql(c.undo);
    }
    // With the rows put back the same storage reads them again, so a refused number does not leave
    // it unusable.
    EXPECT_EQ(store->run(id)->games.at(0).game, 1);
    EXPECT_EQ(store->board(10, std::nullopt).at(0).rooms, 3);
}

TEST_P(StorageTest, EveryCallGoesOnAfterTheDatabaseDropsItsConnections) {
    if (!postgres()) GTEST_SKIP() << "an SQLite file has no connection to lose";
    // The storage's connections carry a name of their own, so that only they are dropped, not those of tests
    // running beside this one.
    const std::string application = "vorlane_" + schemaName_;
    auto store = openStorage(url_ + "&application_name=" + application);
    submitted(*store, "ANNA", "before");
    // Several connections kept in the pool, as a busy server keeps them.
    std::vector<std::thread> threads;
    // The pool grows only when calls overlap, so six threads read at once; a single thread could
    // do with one connection.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) store->board(10, std::nullopt);
        });
    }
    for (auto& th : threads) th.join();
    // The database server drops every connection of the storage, as a restart or a failover does.
    auto dropped =
        sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" +
            application + "'");
    ASSERT_EQ(dropped.size(), 1u);
    // The statement ran on a connection of its own without the application name, so it neither
    // counts nor ends itself.
    EXPECT_GE(std::stoi(dropped[0]), 2) << "the pool kept fewer connections than the test means to drop";

    // From here on the calls meet the dropped connections, and each has to give its normal answer
    // without an error reaching the caller.
    EXPECT_TRUE(store->healthy());
    EXPECT_TRUE(store->board(10, std::nullopt).empty());
    // The run submitted before the drop is still waiting.
    EXPECT_EQ(store->queueLength(), 1);
    std::int64_t id = submitted(*store, "ANNA", "after");
    auto claimed = store->claimNext("w", 60s);
    ASSERT_TRUE(claimed);
    // The claim takes the older run, "before", so that is the one finished and ranked, while
    // "after" stays queued and is only read back.
    EXPECT_TRUE(store->finish(claimed->id, "w", RunStatus::Accepted, "", {game(1, 100, 1)}));
    EXPECT_EQ(store->recording(id), "after");
    EXPECT_EQ(store->board(10, std::nullopt).size(), 1u);
}

// Puts the form's name in place of a number, as in
// Forms/StorageTest.TheSameBytesAreOneRunAndComeBackExactly/sqlite. GoogleTest allows only
// letters, digits and underscores here.
std::string formName(const ::testing::TestParamInfo<std::string>& form) {
    return form.param;
}
INSTANTIATE_TEST_SUITE_P(Forms, StorageTest, ::testing::Values("sqlite", "postgresql"), formName);

TEST(OpenStorage, SaysWhyItCannotOpenADatabase) {
    auto folder =
        std::filesystem::temp_directory_path() / ("vorlane_storage_open_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::FILE* f = std::fopen((folder / "notes.txt").c_str(), "w");
        std::fputs("these are not the board's runs, nor any database's\n", f);
        std::fclose(f);
    }
    struct Case {
        std::string url, reason;
    };
    // Each URL fails at a different stage: an unknown or missing scheme, an empty path, a file
    // that is not SQLite's, a folder that would have to lie beneath a plain file, and a port where
    // no server is expected. The timeout bounds the wait for the last.
    const std::vector<Case> cases = {
        {"mysql://localhost/board", "a database is sqlite:PATH or postgresql://"},
        {"board.sqlite", "a database is sqlite:PATH or postgresql://"},
        {"sqlite:", "names no file"},
        {"sqlite:" + (folder / "notes.txt").string(), "not a database"},
        {"sqlite:" + (folder / "notes.txt" / "board.sqlite").string(), "cannot be made"},
        {"postgresql://127.0.0.1:1/board?connect_timeout=5", "cannot be reached"},
    };
    for (const Case& c : cases) {
        try {
            openStorage(c.url);
            ADD_FAILURE() << c.url << " was opened";
        } catch (const std::runtime_error& e) {
            // Looks for a part of the message only, so the rest may hold the path or the database
            // library's own words.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.url << ": " << e.what();
        }
    }
    std::filesystem::remove_all(folder);
}

// Threads of one server that keep writing one SQLite file (submitting, taking and finishing runs, as a
// board being filled does) wait for each other in turn: none is starved of the file's write lock until its
// wait runs out. The wait is cut to a quarter of a second so that a starved writer shows within the test.
TEST(SqliteStorage, WritersOfOneServerNeverStarveEachOther) {
    auto folder =
        std::filesystem::temp_directory_path() / ("vorlane_storage_writers_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    // Opened directly rather than by URL, because this call takes the length of the wait for the
    // lock.
    auto store = openSqliteStorage((folder / "board.sqlite").string(), {}, 250ms);
    constexpr int threadCount = 4;
    // One deadline for all the threads, so that they compete for the whole two seconds.
    const auto until = std::chrono::steady_clock::now() + 2s;
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            const std::string worker = "worker-" + std::to_string(t);
            // An exception that left a thread's function would end the whole test program, so it
            // is kept as text and reported after the join.
            try {
                for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                    const std::string bytes = "run " + std::to_string(t) + "/" + std::to_string(i);
                    store->submit("P" + std::to_string(t), "tok", bytes, digestOf(bytes));
                    // The run taken may be one that another thread submitted, or there may be none
                    // left at that moment; both are fine, as only the waiting for the lock is
                    // tested.
                    if (auto claimed = store->claimNext(worker, 60s)) {
                        store->finish(claimed->id, worker, RunStatus::Accepted, "",
                                      {game(1, static_cast<double>(i % 50), 1)});
                        ++finished;
                    }
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                failures.push_back(worker + ": " + e.what());
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    // Without this the test would also pass if no thread had got any work done.
    EXPECT_GT(finished.load(), 0);
    // Closes the database before its folder is removed.
    store.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorlane::board
