// SPDX-License-Identifier: GPL-3.0-or-later
// Playing recordings again to check them: a host that runs on game time without waiting, takes the input
// from the replay and notes each game's end.
#include "verify/verify.hpp"

#include <fstream>
#include <memory>
#include <sstream>

#include "cli/dumps.hpp"
#include "driver/run.hpp"
#include "game/game.hpp"
#include "replay/replaying_host.hpp"

namespace vorlane {

namespace {

// No window, no waiting: only each game's end is noted.
class ResultHost final : public Host {
  public:
    void waited(Game&, WaitKind) override {}
    void poll(Game&) override {}
    void passBegins(Game&, long) override {}
    void scenePassEnded(Game&, long) override {}
    Storage& storage() override { return files; }
    void gameEnded(Game& g, GameEnd how, int rank) override {
        results.push_back(resultOf(g, static_cast<int>(results.size()) + 1, how, rank));
    }
    std::vector<GameResult> results;
    MemoryStorage files;  // the table the run started with: the player's own file is never touched
};

}  // namespace

std::vector<GameResult> replayResults(const Replay& replay, const HighScoreTable& table) {
    ResultHost results;
    results.files.files["HS"] = formatHighScores(table);
    RunLimits limits;
    limits.idleEndUs = 10'000'000;  // as a headless run: 10 s of game time after the input ran out
    ReplayingHost host(results, replay, limits);
    auto game = std::make_unique<Game>(host);
    game->highScorePath = "HS";
    try {
        run(*game);
    } catch (const QuitRequested&) {
    } catch (const RunStopped&) {
    }
    if (game->playing)
        results.results.push_back(unfinishedResult(*game, static_cast<int>(results.results.size()) + 1));
    return results.results;
}

int verifyRecordings(const std::vector<std::string>& paths, bool json, std::FILE* out, std::FILE* err) {
    int status = 0;
    std::string doc = "{\"files\": [";
    for (std::size_t f = 0; f < paths.size(); ++f) {
        const std::string& path = paths[f];
        std::string error;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        if (in) bytes << in.rdbuf();
        const std::string text = bytes.str();
        const auto replay = in ? parseReplay(text, path, error) : std::nullopt;
        if (!in) error = path + ": cannot be read";
        if (!replay) {
            std::fprintf(err, "%s\n", error.c_str());
            status = 2;
            if (json)
                doc += std::string(f ? ", " : "") + "{\"file\": " + jsonString(path) +
                       ", \"error\": " + jsonString(error) + "}";
            continue;
        }
        const std::vector<GameResult> claims = resultsFromComments(text);
        std::vector<GameResult> played;
        try {
            played = replayResults(*replay, startingTable(text));
        } catch (const std::exception& e) {
            std::fprintf(err, "%s: the run fails: %s\n", path.c_str(), e.what());
            if (status == 0) status = 1;
            if (json)
                doc += std::string(f ? ", " : "") + "{\"file\": " + jsonString(path) +
                       ", \"error\": " + jsonString(e.what()) + "}";
            continue;
        }

        bool fileOk = true;
        std::string games;
        for (const GameResult& r : played) {
            const GameResult* claim = nullptr;
            for (const GameResult& c : claims)
                if (c.game == r.game) claim = &c;
            const char* verdict = !claim ? "none" : *claim == r ? "matches" : "differs";
            if (claim && !(*claim == r)) fileOk = false;
            if (json) {
                games += std::string(games.empty() ? "" : ", ") + "{\"result\": " + resultJson(r) +
                         ", \"claim\": \"" + verdict + "\"" +
                         (claim && !(*claim == r) ? ", \"claimed\": " + resultJson(*claim) : std::string()) +
                         "}";
            } else {
                std::string line = path + ": " + describeResult(r);
                if (claim && *claim == r) line += ": as claimed";
                if (claim && !(*claim == r))
                    line += ": DIFFERS from the claim (" + describeResult(*claim) + ")";
                std::fprintf(out, "%s\n", line.c_str());
            }
        }
        std::string unplayed;
        for (const GameResult& c : claims) {
            if (c.game >= 1 && static_cast<std::size_t>(c.game) <= played.size()) continue;
            fileOk = false;
            if (json)
                unplayed += std::string(unplayed.empty() ? "" : ", ") + resultJson(c);
            else
                std::fprintf(out, "%s: claimed but never played: %s\n", path.c_str(),
                             describeResult(c).c_str());
        }
        if (!json && played.empty() && claims.empty())
            std::fprintf(out, "%s: no game played\n", path.c_str());
        if (!fileOk && status == 0) status = 1;
        if (json)
            doc += std::string(f ? ", " : "") + "{\"file\": " + jsonString(path) + ", \"games\": [" + games +
                   "], \"claimedNotPlayed\": [" + unplayed + "], \"ok\": " + (fileOk ? "true" : "false") +
                   "}";
    }
    doc += std::string("], \"ok\": ") + (status == 0 ? "true" : "false") + "}\n";
    if (json) std::fputs(doc.c_str(), out);
    return status;
}

}  // namespace vorlane
