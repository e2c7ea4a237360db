/*
 * Runs a game with no player present: at each wait and pass start the run limits come before the
 * optional replay feed, so a limit that throws keeps events due then from the game.
 */
#include "hosts/headless/headless_host.hpp"

#include "play/game.hpp"

namespace vorlane {

HeadlessHost::HeadlessHost(std::optional<Replay> replay, RunLimits limits) : limits_(limits) {
    if (replay) feed_.emplace(std::move(*replay));
}

void HeadlessHost::waited(Game& g, WaitKind) {
    limits_.atWait(g, feed_ ? &*feed_ : nullptr);
    if (feed_) feed_->deliverDue(g);
}

void HeadlessHost::poll(Game& g) {
    if (feed_) feed_->deliverDue(g);
}

void HeadlessHost::passBegins(Game& g, long number) {
    limits_.atPassBegin(g, number);
    if (feed_) feed_->deliverForPass(g, number);
}

void HeadlessHost::scenePassEnded(Game&, long number) {
    limits_.atScenePassEnd(number);
}

}  // namespace vorlane
