// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage in one SQLite file (write-ahead log, a pool of connections).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "board/storage.hpp"

namespace vorlane::board {

// Opens or creates the file at `path` (and its folder) and migrates it; a non-empty `readPath` is a copy
// of it that the board is read from. A write waits at most `busyWait` for another process's write lock.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const std::string& readPath = {},
                                           std::chrono::milliseconds busyWait = std::chrono::seconds(10));

}  // namespace vorlane::board
