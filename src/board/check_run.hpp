// SPDX-License-Identifier: GPL-3.0-or-later
// A submitted run played again: the games the server saw, and whether the recording's claims hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/storage.hpp"

namespace vorlane::board {

struct RunVerdict {
    RunStatus status = RunStatus::Rejected;
    std::string reason;             // why it was rejected; empty when accepted
    std::vector<StoredGame> games;  // what the server saw, whatever the verdict
};

// Plays the recording on the headless runner, at most `maxPasses` main-loop passes. Rejected, with the
// reason, when the text is no recording, when the run fails or goes past the bound, or when any game's claim
// differs from what was played (a game claimed but never played among them).
RunVerdict checkRun(std::string_view recording, std::uint64_t maxPasses);

}  // namespace vorlane::board
