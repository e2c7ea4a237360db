// Feeding a replay into the game as its events come due, and the stop options that end a run, around any
// host.
#include "hosts/replaying.hpp"

#include <algorithm>

#include "game/game.hpp"

namespace vorlane {

ReplayFeed::ReplayFeed(const Replay& replay) {
    if (replay.timedEvents > 0) timed_.emplace(replay, ReplayCursor::Events::Timed);
    if (replay.passEvents > 0) byPass_.emplace(replay, ReplayCursor::Events::ByPass);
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
    applyReplayEvent(g, e);
}

void ReplayFeed::deliverDue(Game& g) {
    if (!timed_) return;
    while (const ReplayEvent* e = timed_->peek()) {
        if (e->when * 1000 > g.clockUs) return;
        const ReplayEvent due = *e;
        timed_->next();
        apply(g, due);
    }
}

void ReplayFeed::deliverForPass(Game& g, long number) {
    if (!byPass_) return;
    while (const ReplayEvent* e = byPass_->peek()) {
        if (e->when > number) return;
        const ReplayEvent due = *e;
        byPass_->next();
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
            limits.idleEndUs = 10'000'000;
        else
            limits.unreachableAfterUs = 10'000'000;
    }
    return limits;
}

void RunLimits::atWait(const Game& g, ReplayFeed* feed) const {
    if (stopAtMs && g.clockUs >= *stopAtMs * 1000) throw RunStopped{};
    if (!idleEndUs && !unreachableAfterUs) return;
    // Without a stop option a run ends some time after its input ran out: after the last event delivered, or,
    // while events wait for a pass that is not coming, after the last pass too.
    if (feed && !feed->timedDone()) return;
    std::int64_t since = feed ? feed->lastDeliveryUs() : 0;
    if (idleEndUs) {
        if (feed && !feed->done()) since = std::max(since, lastPassBeginUs);
        if (g.clockUs >= since + *idleEndUs) throw RunStopped{};
        return;
    }
    // A pass stop is still on its way while passes (or halftime's scene passes) are played; once the game has
    // stood waiting for input that will never come, it is not.
    since = std::max({since, lastPassBeginUs, lastScenePassEndUs});
    if (g.clockUs < since + *unreachableAfterUs) return;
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

void RunLimits::atPassBegin(const Game& g, long number) {
    if (stopAfterPasses && number > *stopAfterPasses) throw RunStopped{};
    lastPassBeginUs = g.clockUs;
}

void RunLimits::atScenePassEnd(const Game& g, long number) {
    if (stopAfterScenePasses && number >= *stopAfterScenePasses) throw RunStopped{};
    lastScenePassEndUs = g.clockUs;
}

ReplayingHost::ReplayingHost(Host& inner, std::optional<Replay> replay, RunLimits limits)
    : inner_(inner), limits_(limits) {
    if (!replay) return;
    start_ = StartSettings{soundOnValue(replay->start.soundOn.value_or(true)),
                           replay->start.keyboardControl.value_or(false) ? 1 : 0};
    feed_.emplace(*replay);
}

void ReplayingHost::waited(Game& g, WaitKind kind) {
    limits_.atWait(g, feed_ ? &*feed_ : nullptr);
    if (feed_) feed_->deliverDue(g);
    inner_.waited(g, kind);
}

void ReplayingHost::poll(Game& g) {
    if (feed_) feed_->deliverDue(g);
    inner_.poll(g);
}

void ReplayingHost::passBegins(Game& g, long number) {
    limits_.atPassBegin(g, number);
    if (feed_) feed_->deliverForPass(g, number);
    inner_.passBegins(g, number);
}

void ReplayingHost::scenePassEnded(Game& g, long number) {
    limits_.atScenePassEnd(g, number);
    inner_.scenePassEnded(g, number);
}

}  // namespace vorlane
