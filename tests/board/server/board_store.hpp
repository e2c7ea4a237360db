// SPDX-License-Identifier: GPL-3.0-or-later
// The database a server test gives the real vorlane-board: an SQLite file in the test's folder, or a schema
// of its own in the PostgreSQL that VORLANE_TEST_POSTGRES names (scripts/with-postgres.sh starts one).
#pragma once

#include <filesystem>
#include <string>

namespace vorlane::test {

class BoardStore {
  public:
    // `form` is "sqlite" or "postgresql". A PostgreSQL schema is made here and dropped with the store; the
    // servers that used it must have ended by then.
    BoardStore(const std::string& form, const std::filesystem::path& dir);
    ~BoardStore();
    BoardStore(const BoardStore&) = delete;
    BoardStore& operator=(const BoardStore&) = delete;

    // False when the form is PostgreSQL and no server is named (the test is skipped), or when the schema
    // could not be made (`error()` says why).
    bool available() const { return !url_.empty(); }
    const std::string& error() const { return error_; }
    // The server's --database.
    const std::string& url() const { return url_; }

  private:
    std::string url_, error_, server_, schema_;
};

}  // namespace vorlane::test
