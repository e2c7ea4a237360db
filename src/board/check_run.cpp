// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a submitted run again through the same check as `vorlane --verify`.
#include "board/check_run.hpp"

#include <exception>

#include "interface/host.hpp"
#include "replay/recording.hpp"
#include "verify/verify.hpp"

namespace vorlane::board {

namespace {

StoredGame storedGame(const GameResult& r) {
    StoredGame g;
    g.game = r.game;
    g.score = r.score;
    g.level = r.level;
    g.startLevel = r.startLevel;
    g.rooms = r.rooms;
    g.end = r.end;
    g.practice = r.practice;
    return g;
}

}  // namespace

// An empty reason stands for success until the end, so each failure has to set one. The early
// returns rely on the verdict's default status, Rejected, and leave its games empty.
RunVerdict checkRun(std::string_view recording, std::uint64_t maxPasses) {
    RunVerdict verdict;
    RecordingCheck check;
    try {
        check = checkRecording("recording", recording, VerifyLimits{maxPasses});
    } catch (const RecordingError& e) {
        verdict.reason = std::string("no recording: ") + e.what();
        return verdict;
    } catch (const VerifyLimitReached&) {
        verdict.reason =
            "the run goes on past " + std::to_string(maxPasses) + " passes, more than a board plays";
        return verdict;
    } catch (const std::exception& e) {
        // Handlers are tried in order, so this general one comes last, after the two with wording
        // of their own.
        verdict.reason = std::string("the run fails: ") + e.what();
        return verdict;
    }
    for (const GameCheck& g : check.games) {
        verdict.games.push_back(storedGame(g.result));
        // The first differing claim gives the reason, but the loop goes on so that later games are
        // stored too. A mismatch without a claim has nothing to describe here and falls to the
        // check of ok below.
        if (!g.matches && verdict.reason.empty() && g.claimed)
            verdict.reason = "game " + std::to_string(g.result.game) + " differs from its claim: played " +
                             describeResult(g.result) + "; claimed " + describeResult(*g.claimed);
    }
    if (verdict.reason.empty() && !check.claimedNotPlayed.empty())
        verdict.reason = "claimed but never played: " + describeResult(check.claimedNotPlayed.front());
    // Catches a failed check that neither test above could put into words; without it the empty
    // reason would read as Accepted.
    if (verdict.reason.empty() && !check.ok) verdict.reason = "a claim does not hold";
    verdict.status = verdict.reason.empty() ? RunStatus::Accepted : RunStatus::Rejected;
    return verdict;
}

}  // namespace vorlane::board
