// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking, stepping and rewinding over the run's recording, and the strip that shows where the run stands.
#include "hosts/sdl/transport.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "game/game.hpp"
#include "replay/replaying_host.hpp"

namespace vorlane {

namespace {

constexpr std::int64_t backUs = 5'000'000;  // a jump back or a rewind: 5 s of game time
constexpr std::int64_t beforeLossUs =
    3'000'000;  // the next lost man is shown from this long before he is lost
constexpr std::size_t runsKept = 50;

std::string clockText(std::int64_t us) {
    char buf[32];
    const long long tenths = us / 100'000;
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return buf;
}

bool watchingKey(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_PERIOD:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_F:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_BACKSPACE:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_N:
        case SDL_SCANCODE_M:
            return true;
        default:
            return false;
    }
}

}  // namespace

void RunStorage::seed(std::string bytes) {
    seed_ = std::move(bytes);
    reset();
}

void RunStorage::seedName(const std::string& name) {
    if (!files_.files.count(name)) files_.files[name] = seed_;
}

std::optional<StoredFile> RunStorage::load(const std::string& name, std::size_t maxBytes) {
    seedName(name);
    return files_.load(name, maxBytes);
}

bool RunStorage::moveAside(const std::string& name, const std::string& suffix) {
    seedName(name);
    return files_.moveAside(name, suffix);
}

void RunStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    seedName(name);
    files_.update(name, maxBytes, change);
}

void Transport::start(const Setup& setup) {
    setup_ = setup;
    if (setup_.watching) runStorage_.seed(formatHighScores(setup_.table));
    if (setup_.watching || (!setup_.keep && setup_.recordPath.empty())) return;
    std::string error;
    if (!setup_.recordPath.empty()) {
        // The player's own high-score table is never recorded over.
        if (sameFile(setup_.recordPath, setup_.tablePath))
            std::fprintf(stderr, "vorlane: not recording: %s is the high-score table\n",
                         setup_.recordPath.c_str());
        else if (!recorder_.open(setup_.recordPath, error))
            std::fprintf(stderr, "vorlane: not recording: %s\n", error.c_str());
        return;
    }
    const std::string folder = replaysFolder(error);
    if (folder.empty()) {
        std::fprintf(stderr, "vorlane: this run is not kept: %s\n", error.c_str());
        return;
    }
    if (!recorder_.openNewRun(folder, error))
        std::fprintf(stderr, "vorlane: not recording: %s\n", error.c_str());
    pruneRuns(folder, runsKept, recorder_.path());
}

bool Transport::at(Game& g, Moment moment) {
    if (g.playing && !wasPlaying_) ++gamesStarted_;
    wasPlaying_ = g.playing;
    if (!setup_.watching) {
        if (!recorder_.begun()) {
            // The game has loaded its table: a run played again starts from this one.
            recorder_.begin(g, localTimeText("%Y-%m-%d %H:%M:%S"));
            runStorage_.seed(formatHighScores(g.highScores));
        }
        try {
            recorder_.deliverDue(g);
        } catch (const QuitRequested&) {
            // The window was closed during a game: its claim says so.
            if (g.playing) recorder_.result(unfinishedResult(g, gamesEnded_ + 1), g.clockUs);
            throw;
        }
    }
    bool land = false;
    if (target_) {
        land = resting(moment) && g.clockUs >= *target_;
    } else if (scout_ == Scout::NextGame) {
        land = moment == Moment::PassBegin && gamesStarted_ > scoutFrom_;
    } else if (scout_ == Scout::NextMan && g.playing && g.state.men < lastMen_ &&
               lastPassUs_ > scoutFromUs_ + beforeLossUs + 500'000) {
        // Found: the count drops only after the death scene, so go back to a little before the last pass he
        // played, and he is seen being lost. (One lost within 3.5 s of the search's start is the one just
        // shown, and is passed over.)
        jumpBack(std::max<std::int64_t>(0, lastPassUs_ - beforeLossUs) / 1000 * 1000);
    }
    if (moment == Moment::PassBegin) lastPassUs_ = g.clockUs;
    // A search that outruns the recording found nothing: the run goes back to where the search began.
    if (scout_ != Scout::None && g.clockUs > setup_.replayEndMs * 1000 + idleRunEndsAfterUs) {
        notFound_ = true;
        jumpBack(scoutFromUs_);
    }
    lastMen_ = g.state.men;
    if (!land) return false;

    target_.reset();
    scout_ = Scout::None;
    landedUs_ = g.clockUs;
    if (rewindPending_) {
        // Play goes on from here: what was recorded after this moment is dropped, and the run is practice.
        rewindPending_ = false;
        recorder_.cutAfter(g);
        // (A rewind to before the first one took its mark away with the rest: it is made again.)
        if (!g.practice) recorder_.practice(g);
        practice_ = true;
        recorder_.deliverDue(g);
    }
    return true;
}

bool Transport::stepDone(const Game& g, Moment moment) {
    if (!stepping_ || !resting(moment)) return false;
    const bool moved = moment == Moment::PassBegin ? g.passes > stepFromPasses_ : g.clockUs > stepFromUs_;
    if (!moved) return false;
    stepping_ = false;
    return true;
}

void Transport::jumpBack(std::int64_t targetUs) {
    target_ = targetUs;
    scout_ = Scout::None;
    stepping_ = false;
    gamesStarted_ = gamesEnded_ = 0;
    wasPlaying_ = false;
    runStorage_.reset();
    lastMen_ = 0;
    if (!setup_.watching) {
        recorder_.restart();
        rewindPending_ = true;
        noticeStarted_ = false;
    }
    throw RunRestart{};
}

std::optional<Transport::Action> Transport::key(const Game& g, SDL_Scancode scancode, bool repeat) {
    const std::int64_t back = std::max<std::int64_t>(0, g.clockUs - backUs) / 1000 * 1000;
    if (!repeat) notFound_ = false;
    if (!setup_.watching) return std::nullopt;  // playing, the rewind is the window's bound key
    if (repeat) {
        // Held down, only a step goes on stepping; the other keys act once.
        if (scancode == SDL_SCANCODE_PERIOD || scancode == SDL_SCANCODE_RIGHT) return key(g, scancode, false);
        return watchingKey(scancode) ? std::optional(Action::None) : std::nullopt;
    }
    switch (scancode) {
        case SDL_SCANCODE_SPACE:
            return Action::TogglePause;
        case SDL_SCANCODE_PERIOD:
        case SDL_SCANCODE_RIGHT:
            stepping_ = true;
            stepFromPasses_ = g.passes;
            stepFromUs_ = g.clockUs;
            return Action::Step;
        case SDL_SCANCODE_F:
            speed_ = speed_ == 1 ? 2 : speed_ == 2 ? 4 : speed_ == 4 ? 16 : 1;
            return Action::Speed;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_BACKSPACE:
            jumpBack(back);
        case SDL_SCANCODE_HOME:
            jumpBack(0);
        case SDL_SCANCODE_N:
            scout_ = Scout::NextGame;
            scoutFrom_ = gamesStarted_;
            scoutFromUs_ = g.clockUs;
            return Action::None;
        case SDL_SCANCODE_M:
            scout_ = Scout::NextMan;
            scoutFromUs_ = g.clockUs;
            return Action::None;
        default:
            return std::nullopt;  // the window's own keys still work; the game's are not taken while watching
    }
}

void Transport::gameEnded(const Game& g, GameEnd how, int rank) {
    ++gamesEnded_;
    wasPlaying_ = false;  // the next game counts as started even if no moment of the menu is seen between
    if (!setup_.watching && !catchingUp()) recorder_.result(resultOf(g, gamesEnded_, how, rank), g.clockUs);
}

void Transport::rewind(const Game& g) {
    jumpBack(std::max<std::int64_t>(0, g.clockUs - backUs) / 1000 * 1000);
}

void Transport::quit(Game& g) {
    quitRecorded_ = true;
    recorder_.quit(g);
    at(g, Moment::Poll);
}

void Transport::endedAbruptly(const Game& g) {
    if (setup_.watching || quitRecorded_ || !recorder_.begun()) return;
    quitRecorded_ = true;
    recorder_.quit(g);
    if (g.playing) recorder_.result(unfinishedResult(g, gamesEnded_ + 1), g.clockUs);
}

std::vector<std::string> Transport::strip(const Game& g, bool held, std::int64_t wallUs) {
    if (!setup_.watching) {
        if (!practice_) return {};
        if (!noticeStarted_) {
            // A rewind is told of for two seconds from the moment it is first shown.
            noticeStarted_ = true;
            noticeUntilWallUs_ = wallUs + 2'000'000;
        }
        if (wallUs >= noticeUntilWallUs_) return {};
        return {"Back 5 s to " + clockText(landedUs_) + ": a practice run"};
    }
    std::string state = held ? "paused" : speed_ == 1 ? "playing" : "x" + std::to_string(speed_);
    if (notFound_) state += "  (no more)";
    return {clockText(g.clockUs) + "  pass " + std::to_string(g.passes) + "  " + state,
            "Spc . F  <- Home  N game  M man"};
}

}  // namespace vorlane
