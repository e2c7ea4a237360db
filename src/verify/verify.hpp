// SPDX-License-Identifier: GPL-3.0-or-later
// --verify: plays recordings headless as fast as the machine allows, exactly as `--headless --replay` plays
// them, and says how each of their games ended, checking what the recordings' comment lines claim. The same
// check of one recording held in memory serves a server that ranks only what it has played again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "replay/recording.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {

// How far one check may play. Every wait of game time counts one pass (a main-loop pass, a halftime scene
// pass, a poll for a key at a prompt, a step of a pause), so a recording whose events lie a year apart cannot
// keep a checker busy for longer than the bound allows.
struct VerifyLimits {
    std::uint64_t maxPasses = 0;  // 0: no bound
};

// A check went past its VerifyLimits.
struct VerifyLimitReached : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text that is no recording, or a recording with a malformed claim line: "NAME:LINE: what is wrong" (or
// "NAME: cannot be read: WHY" for a file).
struct RecordingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The games of one run played again from its recording, against the table the recording says the run
// started with (the default table when it says none), started as the replay says, with the runner's end
// 10 s of game time after the input ran out. A game still in play when the input runs out is "unfinished".
// Throws GameFailure when the run fails, VerifyLimitReached past the bound.
std::vector<GameResult> replayResults(const Replay& replay, const HighScoreTable& table,
                                      const VerifyLimits& limits = {});
// The same, each game handed to `each` as it ends, none of them kept.
void replayGames(const Replay& replay, const HighScoreTable& table, const VerifyLimits& limits,
                 const std::function<void(const GameResult&)>& each);

// One game played again, and what the recording claims for it.
struct GameCheck {
    GameResult result;
    std::optional<GameResult> claimed;
    bool matches = true;  // the claim holds, or there is none
};

// One recording checked: its games as played, the claims for games that were never played, and whether
// every claim holds (a game without a claim holds).
struct RecordingCheck {
    std::vector<GameCheck> games;
    std::vector<GameResult> claimedNotPlayed;
    bool ok = true;
};

// Checks a recording held in memory (`name` is for messages). Throws RecordingError for a text that is no
// recording or has a malformed claim line, GameFailure when the run fails, VerifyLimitReached past the
// bound. Keeps nothing between calls: safe to call from several threads at once.
RecordingCheck checkRecording(std::string_view name, std::string_view text, const VerifyLimits& limits);

// Verifies each file, `jobs` at a time, printing one line a game on `out` (or one JSON document with
// `json`) in the order the files were given; problems with a file on `err`, in the runner's words. Exit
// status: 0 when every claim matches, 1 when a claim does not (or a run fails), 2 when a file is no
// recording or cannot be read.
int verifyRecordings(const std::vector<std::string>& paths, bool json, std::FILE* out, std::FILE* err,
                     unsigned jobs = 1);

}  // namespace vorlane
