// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking, stepping and rewinding over the run's recording, and the strip that shows where the run stands.
#include "hosts/sdl/transport.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "game/game.hpp"
#include "replay/run_host.hpp"
#include "scoring/high_scores.hpp"

namespace vorlane {

namespace {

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
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_Q:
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

std::optional<std::string> RunStorage::moveAside(const std::string& name, const std::string& suffix) {
    seedName(name);
    return files_.moveAside(name, suffix);
}

void RunStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    seedName(name);
    files_.update(name, maxBytes, change);
}

void Transport::start(const Setup& setup) {
    setup_ = setup;
    watching_.setInputEnd(setup_.replayEnd);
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
    switch (watching_.at(g, moment)) {
        case Watching::Then::GoOn:
            return false;
        case Watching::Then::Restart:
            restartRun();
        case Watching::Then::Landed:
            break;
    }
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
    return watching_.stepDone(g, moment);
}

void Transport::endedWhileSearching() {
    if (watching_.runEnded() == Watching::Then::Restart) restartRun();
}

void Transport::restartRun() {
    gamesEnded_ = 0;
    runStorage_.reset();
    if (!setup_.watching) {
        recorder_.restart();
        rewindPending_ = true;
        noticeStarted_ = false;
    }
    throw RunRestart{};
}

std::optional<Transport::Action> Transport::key(const Game& g, SDL_Scancode scancode, bool repeat) {
    if (!repeat) watching_.commandGiven();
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
            watching_.step(g);
            return Action::Step;
        case SDL_SCANCODE_F:
            speed_ = speed_ == 1 ? 2 : speed_ == 2 ? 4 : speed_ == 4 ? 16 : 1;
            return Action::Speed;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_BACKSPACE:
            if (watching_.back(g) == Watching::Then::Restart) restartRun();
            return Action::None;
        case SDL_SCANCODE_HOME:
            watching_.toStart();
            restartRun();
        case SDL_SCANCODE_N:
            watching_.nextGame(g);
            return Action::None;
        case SDL_SCANCODE_M:
            watching_.nextMan(g);
            return Action::None;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_Q:
            return Action::EndWatching;
        default:
            return std::nullopt;  // the window's own keys still work; the game's are not taken while watching
    }
}

void Transport::gameEnded(const Game& g, GameEnd how, int rank) {
    ++gamesEnded_;
    watching_.gameEnded();
    if (!setup_.watching && !catchingUp()) recorder_.result(resultOf(g, gamesEnded_, how, rank), g.clockUs);
}

void Transport::rewind(const Game& g) {
    watching_.restartTo(Watching::backTarget(g));
    restartRun();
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
        return {"Back 5 s to " + clockText(watching_.landedUs()) + ": a practice run"};
    }
    const std::string more = watching_.notFound() ? "  (no more)" : "";
    const char* keys = "Spc . F  <- Home  N game  M man  Esc";
    // At the end the pass gives way, so that the line still fits the picture.
    if (watching_.atEnd()) return {clockText(g.clockUs) + "  " + endOfRecordingText + more, keys};
    const std::string state = held ? "paused" : speed_ == 1 ? "playing" : "x" + std::to_string(speed_);
    return {clockText(g.clockUs) + "  pass " + std::to_string(g.passes) + "  " + state + more, keys};
}

}  // namespace vorlane
