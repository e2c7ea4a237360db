// The replaying host: wraps any host (the bare headless one, the window, the browser page) and adds what a
// run of the runner needs on top of it: input fed from a replay as its events come due, and the stop options
// and the idle end that finish a run. The wrapped host still keeps time, shows the screen and plays the
// sound; while a replay plays it takes no input from the player.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/options.hpp"
#include "cli/replay.hpp"
#include "game/game.hpp"
#include "platform/host.hpp"

namespace vorlane {

// Feeds a replay into a game's input as its events come due. A quit event throws QuitRequested.
class ReplayFeed {
  public:
    explicit ReplayFeed(Replay replay) : replay_(std::move(replay)) {}
    // Delivers the time-stamped events due at the game's present time.
    void deliverDue(Game& g);
    // Delivers the events stamped for main-loop pass `number`.
    void deliverForPass(Game& g, long number);
    // No time-stamped event is left to come (events stamped for a pass may still wait for it).
    bool timedDone() const { return nextTimed_ >= replay_.timed.size(); }
    bool done() const { return timedDone() && nextByPass_ >= replay_.byPass.size(); }
    std::int64_t lastDeliveryUs() const { return lastDeliveryUs_; }

  private:
    void apply(Game& g, const ReplayEvent& e);
    Replay replay_;
    std::size_t nextTimed_ = 0;
    std::size_t nextByPass_ = 0;
    std::int64_t lastDeliveryUs_ = 0;
};

// The stop options of a run, checked at the matching moments; a limit met throws RunStopped.
struct RunLimits {
    std::optional<std::int64_t> stopAtMs;
    std::optional<long> stopAfterPasses;
    std::optional<long> stopAfterScenePasses;
    // With no stop option, a run with no player ends this long after the replay's last delivered event.
    std::optional<std::int64_t> idleEndUs;

    // The command line's stop options; `endWhenIdle` for a run that no player watches over (headless, or a
    // replay in the browser page), which then ends 10 s of game time after its input ran out.
    static RunLimits from(const Options& o, bool endWhenIdle);

    void atWait(const Game& g, const ReplayFeed* feed) const;
    // Called with the game as the pass is about to begin.
    void atPassBegin(const Game& g, long number);
    void atScenePassEnd(long number) const;

    // When the last main-loop pass began: events stamped for a pass keep a run going while passes are played.
    std::int64_t lastPassBeginUs = 0;
};

class ReplayingHost final : public Host {
  public:
    // Without a replay, input is the wrapped host's own and only the limits apply.
    ReplayingHost(Host& inner, std::optional<Replay> replay, RunLimits limits);

    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override;
    void passBegins(Game& g, long number) override;
    void scenePassEnded(Game& g, long number) override;
    SoundSink* soundSink() override { return inner_.soundSink(); }
    void fileSaved(const std::string& path) override { inner_.fileSaved(path); }
    void gameEnded(Game& g, GameEnd how, int rank) override { inner_.gameEnded(g, how, rank); }
    void failed(const std::string& message) override { inner_.failed(message); }

    bool replaying() const { return feed_.has_value(); }
    // How the run starts when it plays a replay, in any host: as the replay says, joystick control and sound
    // on where it says nothing. Nothing without a replay (the host's own choice or start-up's defaults hold).
    std::optional<StartSettings> start() const { return start_; }

  private:
    Host& inner_;
    std::optional<ReplayFeed> feed_;
    RunLimits limits_;
    std::optional<StartSettings> start_;
};

}  // namespace vorlane
