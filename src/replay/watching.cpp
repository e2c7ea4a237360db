// SPDX-License-Identifier: GPL-3.0-or-later
// Where the commands of watching and going back land, the same for every host.
#include "replay/watching.hpp"

#include <algorithm>

#include "game/game.hpp"
#include "replay/replay_file.hpp"
#include "replay/run_host.hpp"

namespace vorlane {

InputEnd inputEndOf(const Replay& replay) {
    InputEnd end;
    for (ReplayCursor events(replay, ReplayCursor::Events::Timed); events.peek(); events.next())
        end.ms = events.peek()->when;
    for (ReplayCursor events(replay, ReplayCursor::Events::ByPass); events.peek(); events.next())
        end.pass = events.peek()->when;
    return end;
}

std::int64_t Watching::backTarget(const Game& g) {
    return std::max<std::int64_t>(0, g.clockUs - backUs) / 1000 * 1000;
}

Watching::Then Watching::restartTo(std::int64_t us) {
    atEnd_ = false;
    target_ = std::max<std::int64_t>(0, us);
    scout_ = Scout::None;
    stepping_ = false;
    gamesStarted_ = 0;
    wasPlaying_ = false;
    lastMen_ = 0;
    lastPassUs_ = 0;
    return Then::Restart;
}

Watching::Then Watching::seekTo(const Game& g, std::int64_t us) {
    if (us < g.clockUs) return restartTo(us);
    target_ = us;
    scout_ = Scout::None;
    stepping_ = false;
    return Then::GoOn;
}

void Watching::nextGame(const Game& g) {
    scout_ = Scout::NextGame;
    scoutFrom_ = gamesStarted_;
    scoutFromUs_ = g.clockUs;
    target_.reset();
    stepping_ = false;
}

void Watching::nextMan(const Game& g) {
    scout_ = Scout::NextMan;
    scoutFromUs_ = g.clockUs;
    target_.reset();
    stepping_ = false;
}

void Watching::step(const Game& g) {
    stepping_ = true;
    stepFromPasses_ = g.passes;
    stepFromUs_ = g.clockUs;
}

void Watching::gameEnded() {
    wasPlaying_ = false;  // the next game counts as started even if no moment of the menu is seen between
}

Watching::Then Watching::catchUpAt(const Game& g, Moment moment) {
    if (g.playing && !wasPlaying_) ++gamesStarted_;
    wasPlaying_ = g.playing;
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
        return restartTo(std::max<std::int64_t>(0, lastPassUs_ - beforeLossUs) / 1000 * 1000);
    }
    if (moment == Moment::PassBegin) lastPassUs_ = g.clockUs;
    // A search that outruns the recording found nothing: the run goes back to where the search began.
    if (scout_ != Scout::None && g.clockUs > inputEnd_.ms * 1000 + idleRunEndsAfterUs &&
        g.passes > inputEnd_.pass + 333) {
        notFound_ = true;
        return restartTo(scoutFromUs_);
    }
    lastMen_ = g.state.men;
    if (!land) return Then::GoOn;
    target_.reset();
    scout_ = Scout::None;
    landedUs_ = g.clockUs;
    return Then::Landed;
}

Watching::Then Watching::runEnded() {
    stepping_ = false;
    if (scout_ != Scout::None) {
        notFound_ = true;
        return restartTo(scoutFromUs_);
    }
    target_.reset();
    atEnd_ = true;
    return Then::GoOn;
}

bool Watching::stepEnds(const Game& g, Moment moment) {
    if (!resting(moment)) return false;
    const bool moved = moment == Moment::PassBegin ? g.passes > stepFromPasses_ : g.clockUs > stepFromUs_;
    if (!moved) return false;
    stepping_ = false;
    return true;
}

}  // namespace vorlane
