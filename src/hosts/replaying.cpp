// Feeding a replay into the game as its events come due, and the stop options that end a run, around any
// host.
#include "hosts/replaying.hpp"

#include <algorithm>

#include "game/game.hpp"

namespace vorlane {

void ReplayFeed::apply(Game& g, const ReplayEvent& e) {
    lastDeliveryUs_ = g.clockUs;
    switch (e.kind) {
        case ReplayEvent::Kind::KeyPress:
            g.input.keys.push(e.key);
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

void ReplayFeed::deliverDue(Game& g) {
    while (nextTimed_ < replay_.timed.size() && replay_.timed[nextTimed_].whenMs * 1000 <= g.clockUs)
        apply(g, replay_.timed[nextTimed_++]);
}

void ReplayFeed::deliverForPass(Game& g, long number) {
    while (nextByPass_ < replay_.byPass.size() && replay_.byPass[nextByPass_].pass <= number)
        apply(g, replay_.byPass[nextByPass_++]);
}

RunLimits RunLimits::from(const Options& o, bool endWhenIdle) {
    RunLimits limits;
    limits.stopAtMs = o.stopAtMs;
    limits.stopAfterPasses = o.stopAfterPasses;
    limits.stopAfterScenePasses = o.stopAfterScenePasses;
    if (endWhenIdle && !o.stopAtMs && !o.stopAfterPasses && !o.stopAfterScenePasses)
        limits.idleEndUs = 10'000'000;
    return limits;
}

void RunLimits::atWait(const Game& g, const ReplayFeed* feed) const {
    if (stopAtMs && g.clockUs >= *stopAtMs * 1000) throw RunStopped{};
    if (!idleEndUs) return;
    // Without a stop option a run ends some time after its input ran out: after the last event delivered, or,
    // while events wait for a pass that is not coming, after the last pass too.
    if (feed && !feed->timedDone()) return;
    std::int64_t since = feed ? feed->lastDeliveryUs() : 0;
    if (feed && !feed->done()) since = std::max(since, lastPassBeginUs);
    if (g.clockUs >= since + *idleEndUs) throw RunStopped{};
}

void RunLimits::atPassBegin(const Game& g, long number) {
    if (stopAfterPasses && number > *stopAfterPasses) throw RunStopped{};
    lastPassBeginUs = g.clockUs;
}

void RunLimits::atScenePassEnd(long number) const {
    if (stopAfterScenePasses && number >= *stopAfterScenePasses) throw RunStopped{};
}

ReplayingHost::ReplayingHost(Host& inner, std::optional<Replay> replay, RunLimits limits)
    : inner_(inner), limits_(limits) {
    if (!replay) return;
    start_ = StartSettings{replay->start.soundOn.value_or(true) ? 1 : -2,
                           replay->start.keyboardControl.value_or(false) ? 1 : 0};
    feed_.emplace(std::move(*replay));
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
    limits_.atScenePassEnd(number);
    inner_.scenePassEnded(g, number);
}

}  // namespace vorlane
