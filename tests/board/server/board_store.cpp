// SPDX-License-Identifier: GPL-3.0-or-later
// Making and dropping the server tests' databases.
#include "board/server/board_store.hpp"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace vorlane::test {

namespace {

// `url` with one more query parameter.
std::string withParameter(const std::string& url, const std::string& parameter) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + parameter;
}

// Runs one statement on the server; the error, or "" when it went through. A server that does not answer
// is given up after 10 s, so a test fails rather than hangs.
std::string runSql(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(withParameter(url, "connect_timeout=10").c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

}  // namespace

BoardStore::BoardStore(const std::string& form, const std::filesystem::path& dir) {
    if (form == "sqlite") {
        url_ = "sqlite:" + (dir / "board.sqlite").string();
        return;
    }
    const char* server = std::getenv("VORLANE_TEST_POSTGRES");
    if (!server || !*server) return;
    // Unique among the test processes running at once on the same server.
    static std::atomic<int> made{0};
    const std::string schema =
        "vorlane_board_test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
    error_ = runSql(server, "CREATE SCHEMA " + schema);
    if (!error_.empty()) return;
    server_ = server;
    schema_ = schema;
    // The server's tables go into the schema: its search path names it.
    url_ = withParameter(withParameter(server_, "options=-csearch_path%3D" + schema_), "connect_timeout=10");
}

BoardStore::~BoardStore() {
    if (!schema_.empty()) runSql(server_, "DROP SCHEMA " + schema_ + " CASCADE");
}

}  // namespace vorlane::test
