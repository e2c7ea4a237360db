// SPDX-License-Identifier: GPL-3.0-or-later
// Feeding a replay into the game as its events come due, and the stop options that end a run, around any
// host.
#include "replay/run_host.hpp"

#include <algorithm>

#include "game/game.hpp"
#include "replay/run_recording.hpp"

namespace vorlane {

ReplayFeed::ReplayFeed(const Replay& replay) {
    if (replay.timedEvents > 0) {
        timed_.emplace(replay, ReplayCursor::Events::Timed);
        timedDueUs_ = unread;
    }
    if (replay.passEvents > 0) {
        byPass_.emplace(replay, ReplayCursor::Events::ByPass);
        passDue_ = unread;
    }
}

void applyReplayEvent(Game& g, const ReplayEvent& e) {
    switch (e.kind) {
        case ReplayEvent::Kind::KeyPress:
            g.input.keys.push(e.key());
            break;
        case ReplayEvent::Kind::Stick:
            g.input.stick.x = e.x;
            g.input.stick.y = e.y;
            g.input.stick.button = e.button;
            break;
        case ReplayEvent::Kind::Quit:
            throw QuitRequested{};
        case ReplayEvent::Kind::Practice:
            g.practice = true;
            break;
    }
}

void ReplayFeed::apply(Game& g, const ReplayEvent& e) {
    lastDeliveryUs_ = g.clockUs;
    if (recording_) recording_->delivered(g, e);
    applyReplayEvent(g, e);
}

std::int64_t ReplayFeed::readTimed() {
    const ReplayEvent* e = timed_->peek();
    return timedDueUs_ = e ? e->when * 1000 : never;
}

std::int64_t ReplayFeed::readByPass() {
    const ReplayEvent* e = byPass_->peek();
    return passDue_ = e ? e->when : never;
}

void ReplayFeed::deliverDueNow(Game& g) {
    while (g.clockUs >= timedDueUs()) {
        const ReplayEvent due = *timed_->peek();
        timed_->next();
        timedDueUs_ = unread;
        apply(g, due);
    }
}

void ReplayFeed::deliverForPassNow(Game& g, long number) {
    while (number >= passDue()) {
        const ReplayEvent due = *byPass_->peek();
        byPass_->next();
        passDue_ = unread;
        apply(g, due);
    }
}

RunLimits RunLimits::from(const Options& o, bool endWhenIdle) {
    RunLimits limits;
    limits.stopAtMs = o.stopAtMs;
    limits.stopAfterPasses = o.stopAfterPasses;
    limits.stopAfterScenePasses = o.stopAfterScenePasses;
    if (endWhenIdle && !o.stopAtMs) {
        if (!o.stopAfterPasses && !o.stopAfterScenePasses)
            limits.idleEndUs = idleRunEndsAfterUs;
        else
            limits.unreachableAfterUs = idleRunEndsAfterUs;
    }
    return limits;
}

std::int64_t RunLimits::stopDueUs(ReplayFeed& feed) const {
    const std::int64_t atUs = stopAtMs ? *stopAtMs * 1000 : ReplayFeed::never;
    if (!idleEndUs && !unreachableAfterUs) return atUs;
    // Without a stop option a run ends some time after its input ran out: after the last event delivered, or,
    // while events wait for a pass that is not coming, after the last pass too.
    if (!feed.timedDone()) return atUs;
    std::int64_t since = feed.lastDeliveryUs();
    if (idleEndUs) {
        if (!feed.done()) since = std::max(since, lastPassBeginUs);
        return std::min(atUs, since + *idleEndUs);
    }
    // A pass stop is still on its way while passes (or halftime's scene passes) are played; once the game has
    // stood waiting for input that will never come, it is not.
    since = std::max({since, lastPassBeginUs, lastScenePassEndUs});
    return std::min(atUs, since + *unreachableAfterUs);
}

void RunLimits::stop(const Game& g) const {
    if (stopAtMs && g.clockUs >= *stopAtMs * 1000) throw StopMet{};
    if (idleEndUs) throw RunStopped{};
    std::string stops;
    if (stopAfterPasses) stops += "--stop-after-passes " + std::to_string(*stopAfterPasses);
    if (stopAfterScenePasses)
        stops += (stops.empty() ? "" : ", ") + std::string("--stop-after-scene-passes ") +
                 std::to_string(*stopAfterScenePasses);
    StopUnreachable stop;
    stop.message = "the run cannot reach its stop (" + stops + "): at " + std::to_string(g.clockUs / 1000) +
                   " ms of game time no input is left to come, and the game has waited for some for " +
                   std::to_string(*unreachableAfterUs / 1'000'000) + " s";
    throw stop;
}

RunControl::RunControl(std::optional<Replay> replay, RunLimits limits) : limits_(limits) {
    if (!replay) return;
    start_ = StartSettings{soundOnValue(replay->start.soundOn.value_or(true)),
                           replay->start.keyboardControl.value_or(false) ? 1 : 0};
    feed_ = ReplayFeed(*replay);
}

void RunControl::look(Game& g) {
    limits_.atWait(g, feed_);
    feed_.deliverDue(g);
    nextLookUs_ = std::min(limits_.stopDueUs(feed_), feed_.timedDueUs());
}

}  // namespace vorlane
