// SPDX-License-Identifier: GPL-3.0-or-later
// The board's storage in PostgreSQL (libpq, a pool of connections), shared by any number of servers.
#pragma once

#include <memory>
#include <string>

#include "board/storage.hpp"

namespace vorlane::board {

// Connects to the database `url` names and migrates it; a non-empty `readUrl` (a replica) serves the board.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const std::string& readUrl = {});

}  // namespace vorlane::board
