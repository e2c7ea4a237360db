// SPDX-License-Identifier: GPL-3.0-or-later
// Playing recordings again to check them: the runner's run host over a host that keeps nothing but each
// game's end, claims read from the recording as the games end, and files checked side by side on several
// threads with their lines printed in the order the files were given.
#include "verify/verify.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/dumps.hpp"
#include "driver/run.hpp"
#include "game/game.hpp"
#include "replay/run_host.hpp"
#include "scoring/high_scores.hpp"

namespace vorlane {

namespace {

// No window, no waiting: each game's end is handed on as it comes, with the level it was started at.
class ResultHost final : public Host {
  public:
    ResultHost(const VerifyLimits& limits, const std::function<void(const GameResult&)>& each)
        : limits_(limits), each_(each) {}

    void waited(Game& g, WaitKind) override {
        note(g);
        if (limits_.maxPasses != 0 && ++passes_ > limits_.maxPasses)
            throw VerifyLimitReached("the run goes on past " + std::to_string(limits_.maxPasses) +
                                     " passes, the most a check may play");
    }
    void poll(Game& g) override { note(g); }
    void passBegins(Game& g, long) override { note(g); }
    void scenePassEnded(Game&, long) override {}
    Storage& storage() override { return files; }
    void gameEnded(Game& g, GameEnd how, int rank) override {
        GameResult r = resultOf(g, ++games_, how, rank);
        r.startLevel = startLevel_;
        each_(r);
    }
    // A game still in play when the run ended.
    void unfinished(const Game& g) {
        GameResult r = unfinishedResult(g, ++games_);
        r.startLevel = startLevel_;
        each_(r);
    }

    MemoryStorage files;  // the table the run started with: the player's own file is never touched

  private:
    // A game has begun since the host was last called: its level is still the one chosen at the prompt.
    void note(const Game& g) {
        if (g.playing == wasPlaying_) return;
        wasPlaying_ = g.playing;
        if (g.playing) startLevel_ = g.state.level;
    }

    const VerifyLimits& limits_;
    const std::function<void(const GameResult&)>& each_;
    std::uint64_t passes_ = 0;
    int games_ = 0;
    bool wasPlaying_ = false;
    int startLevel_ = 0;
};

// The "# result" lines of a recording, read as its games end: the scan that checked the file found them in
// the order of their games, so each game's claim is the next one not yet passed.
class ClaimMatcher {
  public:
    explicit ClaimMatcher(const Replay& replay) : comments_(replay) { readNext(); }

    GameCheck match(const GameResult& played) {
        GameCheck check;
        check.result = played;
        // The scan found the claims numbered from 1 in order, so none is left behind the game played now
        // unless the file changed since.
        if (next_ && next_->game < played.game)
            throw GameFailure(
                "a result line no longer reads as it did (the recording changed while it played)");
        if (next_ && next_->game == played.game) {
            check.claimed = next_;
            check.matches = claimHolds(*next_, played);
            readNext();
        }
        return check;
    }
    // After the last game: every claim left was never played.
    void rest(const std::function<void(const GameResult&)>& unplayed) {
        for (; next_; readNext()) unplayed(*next_);
    }
    long long claims() const { return claims_; }

  private:
    void readNext() {
        next_.reset();
        while (const auto line = comments_.next()) {
            if (!isClaimLine(*line, "result")) continue;
            next_ = parseResultComment(*line);
            if (!next_)
                throw GameFailure(
                    "a result line no longer reads as it did (the recording changed while it played)");
            ++claims_;
            return;
        }
    }

    ReplayComments comments_;
    std::optional<GameResult> next_;
    long long claims_ = 0;
};

// Plays a checked recording and matches its claims as each game ends.
void checkGames(const Replay& replay, const HighScoreTable& table, const VerifyLimits& limits,
                const std::function<void(const GameCheck&)>& game,
                const std::function<void(const GameResult&)>& unplayed, long long* claims = nullptr) {
    ClaimMatcher matcher(replay);
    replayGames(replay, table, limits, [&](const GameResult& r) { game(matcher.match(r)); });
    matcher.rest(unplayed);
    if (claims) *claims = matcher.claims();
}

// Where each file's lines go: straight out while the file is the first of those not yet finished, kept until
// then otherwise, so that the files come out in the order given however the threads run. What a file keeps
// beyond a little goes to a temporary file of its own, so that memory stays bounded however long the files.
class OrderedOutput {
  public:
    explicit OrderedOutput(std::size_t files) : held_(files), done_(files, false) {}

    void write(std::size_t file, std::FILE* stream, const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (file == head_)
            std::fputs(text.c_str(), stream);
        else
            held_[file].keep(stream, text);
    }
    void finished(std::size_t file) {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[file] = true;
        while (head_ < done_.size() && done_[head_]) {
            ++head_;
            if (head_ < held_.size()) held_[head_].give();
        }
    }

  private:
    // A file's lines kept in order: in memory up to a bound, then in a temporary file. Lines in a row for
    // the same stream are kept as one piece.
    class Held {
      public:
        Held() = default;
        Held(Held&& other) noexcept
            : pieces_(std::move(other.pieces_)),
              spill_(std::exchange(other.spill_, nullptr)),
              memory_(other.memory_) {}
        Held& operator=(Held&&) = delete;
        ~Held() {
            if (spill_) std::fclose(spill_);
        }
        void keep(std::FILE* stream, const std::string& text) {
            if (!spill_ && memory_ + text.size() > keptInMemory) spill_ = std::tmpfile();
            // Without a temporary file to be had, everything is kept in memory after all.
            const bool spilled = spill_ && std::fwrite(text.data(), 1, text.size(), spill_) == text.size();
            if (pieces_.empty() || pieces_.back().stream != stream || pieces_.back().spilled != spilled)
                pieces_.push_back({stream, spilled, 0, {}});
            Piece& p = pieces_.back();
            p.size += text.size();
            if (!spilled) {
                p.text += text;
                memory_ += text.size();
            }
        }
        // Everything kept goes out, in order.
        void give() {
            if (spill_) std::rewind(spill_);
            char buffer[1 << 14];
            for (const Piece& p : pieces_) {
                if (!p.spilled) {
                    std::fwrite(p.text.data(), 1, p.text.size(), p.stream);
                    continue;
                }
                for (std::size_t left = p.size; left > 0;) {
                    const std::size_t n = std::fread(buffer, 1, std::min(left, sizeof buffer), spill_);
                    if (n == 0) break;
                    std::fwrite(buffer, 1, n, p.stream);
                    left -= n;
                }
            }
            pieces_.clear();
            pieces_.shrink_to_fit();
            if (spill_) std::fclose(spill_);
            spill_ = nullptr;
        }

      private:
        static constexpr std::size_t keptInMemory = 1 << 20;
        struct Piece {
            std::FILE* stream;
            bool spilled;      // in the temporary file, else in `text`
            std::size_t size;  // bytes
            std::string text;
        };
        std::vector<Piece> pieces_;
        std::FILE* spill_ = nullptr;
        std::size_t memory_ = 0;
    };

    std::mutex mutex_;
    std::vector<Held> held_;
    std::vector<bool> done_;
    std::size_t head_ = 0;
};

// Verifies one file, its lines handed to `output`; its exit status.
int verifyFile(const std::string& path, std::size_t index, bool json, std::FILE* out, std::FILE* err,
               OrderedOutput& output) {
    auto say = [&](std::FILE* stream, const std::string& text) { output.write(index, stream, text); };
    const std::string open = std::string(index ? ", " : "") + "{\"file\": " + jsonString(path);

    ClaimCheck claims;
    std::string error;
    bool unreadable = false;
    auto replay = readReplay(path, error, &unreadable, [&](std::string_view line, long long number) {
        return claims.line(line, number);
    });
    if (replay) {
        const std::string whole = claims.finish();
        if (!whole.empty()) {
            error = path + ":" + whole;
            replay.reset();
        }
    }
    if (!replay) {
        // A file that cannot be read is the program's complaint; a bad line is the file's, at its place.
        say(err, (unreadable ? "vorlane: " : "") + error + "\n");
        if (json) say(out, open + ", \"error\": " + jsonString(error) + "}");
        return 2;
    }

    bool ok = true;
    bool anyGame = false, anyUnplayed = false;
    if (json) say(out, open + ", \"games\": [");
    auto game = [&](const GameCheck& c) {
        if (!c.matches) ok = false;
        if (json) {
            say(out,
                std::string(anyGame ? ", " : "") + "{\"result\": " + resultJson(c.result, true) +
                    ", \"claim\": \"" +
                    (!c.claimed  ? "none"
                     : c.matches ? "matches"
                                 : "differs") +
                    "\"" +
                    (c.claimed && !c.matches ? ", \"claimed\": " + resultJson(*c.claimed) : std::string()) +
                    "}");
        } else {
            std::string line = path + ": " + describeResult(c.result);
            if (c.claimed && c.matches) line += ": as claimed";
            if (!c.matches) line += ": DIFFERS from the claim (" + describeResult(*c.claimed) + ")";
            say(out, line + "\n");
        }
        anyGame = true;
    };
    auto unplayed = [&](const GameResult& c) {
        ok = false;
        if (json) {
            // The games' list is closed before the first claim that was never played: such claims come only
            // after the last game played (the matcher leaves none behind).
            say(out, std::string(anyUnplayed ? ", " : "], \"claimedNotPlayed\": [") + resultJson(c));
        } else {
            say(out, path + ": claimed but never played: " + describeResult(c) + "\n");
        }
        anyUnplayed = true;
    };
    long long claimCount = 0;
    try {
        checkGames(*replay, claims.table(), {}, game, unplayed, &claimCount);
    } catch (const std::exception& e) {
        say(err, path + ": the run fails: " + e.what() + "\n");
        if (json)
            say(out, std::string(anyUnplayed ? "]" : "], \"claimedNotPlayed\": []") +
                         ", \"error\": " + jsonString(e.what()) + ", \"ok\": false}");
        return 1;
    }
    if (json) {
        say(out, std::string(anyUnplayed ? "]" : "], \"claimedNotPlayed\": []") +
                     ", \"ok\": " + (ok ? "true" : "false") + "}");
    } else if (!anyGame && claimCount == 0) {
        say(out, path + ": no game played\n");
    }
    return ok ? 0 : 1;
}

}  // namespace

void replayGames(const Replay& replay, const HighScoreTable& table, const VerifyLimits& limits,
                 const std::function<void(const GameResult&)>& each) {
    ResultHost results(limits, each);
    results.files.files["HS"] = formatHighScores(table);
    RunHost host(results, replay, RunLimits::unattended());
    const auto game = newRunGame(host);
    game->highScorePath = "HS";
    try {
        run(*game);
    } catch (const QuitRequested&) {
    } catch (const RunStopped&) {
    }
    if (game->playing) results.unfinished(*game);
}

std::vector<GameResult> replayResults(const Replay& replay, const HighScoreTable& table,
                                      const VerifyLimits& limits) {
    std::vector<GameResult> results;
    replayGames(replay, table, limits, [&](const GameResult& r) { results.push_back(r); });
    return results;
}

RecordingCheck checkRecording(std::string_view name, std::string_view text, const VerifyLimits& limits) {
    ClaimCheck claims;
    std::string error;
    const std::string fileName(name);
    const auto replay =
        parseReplay(std::string(text), fileName, error,
                    [&](std::string_view line, long long number) { return claims.line(line, number); });
    if (!replay) throw RecordingError(error);
    if (const std::string whole = claims.finish(); !whole.empty())
        throw RecordingError(fileName + ":" + whole);
    RecordingCheck check;
    checkGames(
        *replay, claims.table(), limits,
        [&](const GameCheck& c) {
            if (!c.matches) check.ok = false;
            check.games.push_back(c);
        },
        [&](const GameResult& c) {
            check.ok = false;
            check.claimedNotPlayed.push_back(c);
        });
    return check;
}

int verifyRecordings(const std::vector<std::string>& paths, bool json, std::FILE* out, std::FILE* err,
                     unsigned jobs) {
    OrderedOutput output(paths.size());
    std::vector<int> status(paths.size(), 0);
    if (json) std::fputs("{\"files\": [", out);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t f; (f = next++) < paths.size();) {
            status[f] = verifyFile(paths[f], f, json, out, err, output);
            output.finished(f);
        }
    };
    const std::size_t threads = std::clamp<std::size_t>(jobs, 1, paths.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    const int worst = status.empty() ? 0 : *std::max_element(status.begin(), status.end());
    if (json) std::fprintf(out, "], \"ok\": %s}\n", worst == 0 ? "true" : "false");
    return worst;
}

}  // namespace vorlane
