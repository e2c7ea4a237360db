// SPDX-License-Identifier: GPL-3.0-or-later
// --verify: plays recordings headless as fast as the machine allows and says how each of their games ended,
// checking what the recordings' comment lines claim.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "replay/recording.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {

// The games of one run played again from its recording, against the table the recording says the run
// started with (the default table when it says none). A game still in play when the input runs out is
// "unfinished". Throws GameFailure when the run fails.
std::vector<GameResult> replayResults(const Replay& replay, const HighScoreTable& table);

// Verifies each file, one line a game on `out` (or one JSON document with `json`); problems with a file on
// `err`. Exit status: 0 when every claim matches, 1 when a claim does not (or a run fails), 2 when a file is
// no replay.
int verifyRecordings(const std::vector<std::string>& paths, bool json, std::FILE* out, std::FILE* err);

}  // namespace vorlane
