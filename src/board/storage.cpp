// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the board's storage by its URL, and where the default SQLite file lies.
#include "board/storage.hpp"

#include <cstdlib>
#include <stdexcept>

#include "board/postgres_storage.hpp"
#include "board/sqlite_storage.hpp"

namespace vorlane::board {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
    // A string shorter than the prefix compares unequal rather than failing, since compare stops
    // at its end.
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool isPostgres(const std::string& url) {
    return startsWith(url, "postgresql://") || startsWith(url, "postgres://");
}

}  // namespace

std::unique_ptr<Storage> openStorage(const std::string& url, const std::string& readUrl) {
    if (startsWith(url, "sqlite:")) {
        std::string readPath;
        if (!readUrl.empty()) {
            if (!startsWith(readUrl, "sqlite:"))
                throw std::runtime_error("the read database is not an SQLite file");
            // Drops the seven characters of "sqlite:", so "sqlite:/srv/b.sqlite" gives
            // "/srv/b.sqlite"; a bare "sqlite:" gives an empty path, which means no separate read
            // database.
            readPath = readUrl.substr(7);
        }
        return openSqliteStorage(url.substr(7), readPath);
    }
    if (isPostgres(url)) {
        if (!readUrl.empty() && !isPostgres(readUrl)) {
            throw std::runtime_error("the read database is not a PostgreSQL database");
        }
        // Unlike the SQLite path, the URL is passed on whole, scheme included.
        return openPostgresStorage(url, readUrl);
    }
    throw std::runtime_error("a database is sqlite:PATH or postgresql://...");
}

std::string defaultStorageUrl() {
    std::string data;
    // A relative or empty XDG_DATA_HOME is passed over and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::string(home) + "/.local/share";
    } else {
        data = ".";
    }
    // With HOME=/home/u and no XDG_DATA_HOME this is
    // "sqlite:/home/u/.local/share/vorlane-board/board.sqlite"; openSqliteStorage makes the
    // missing folders.
    return "sqlite:" + data + "/vorlane-board/board.sqlite";
}

}  // namespace vorlane::board
