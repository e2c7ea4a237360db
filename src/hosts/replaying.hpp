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

// Hands one replay event to the game's input (a key into the buffer, the stick's readings, the practice
// mark); a quit throws QuitRequested.
void applyReplayEvent(Game& g, const ReplayEvent& e);

// Feeds a replay into a game's input as its events come due, read from the file as the game reaches them. A
// quit event throws QuitRequested.
class ReplayFeed {
  public:
    explicit ReplayFeed(const Replay& replay);
    // Delivers the time-stamped events due at the game's present time.
    void deliverDue(Game& g);
    // Delivers the events stamped for main-loop pass `number`.
    void deliverForPass(Game& g, long number);
    // No time-stamped event is left to come (events stamped for a pass may still wait for it).
    bool timedDone() { return !timed_ || !timed_->peek(); }
    bool done() { return timedDone() && (!byPass_ || !byPass_->peek()); }
    std::int64_t lastDeliveryUs() const { return lastDeliveryUs_; }

  private:
    void apply(Game& g, const ReplayEvent& e);
    // A cursor only for a kind of event the replay has: the other kind's lines are never read for it.
    std::optional<ReplayCursor> timed_;
    std::optional<ReplayCursor> byPass_;
    std::int64_t lastDeliveryUs_ = 0;
};

// The stop options of a run, checked at the matching moments; a limit met throws RunStopped.
// A run with no player whose stop can no longer be reached: no input is left to come and the game has waited
// for some for 10 s of game time without playing a pass. It ends where it stands, with exit status 3.
struct StopUnreachable : RunStopped {
    std::string message;
};

struct RunLimits {
    std::optional<std::int64_t> stopAtMs;
    std::optional<std::int64_t> stopAfterPasses;
    std::optional<std::int64_t> stopAfterScenePasses;
    // With no stop option, a run with no player ends this long after the replay's last delivered event.
    std::optional<std::int64_t> idleEndUs;
    // With only pass stops (no --stop-at-ms), a run with no player ends with StopUnreachable once it has been
    // this long without input to come and without a pass or a scene pass played.
    std::optional<std::int64_t> unreachableAfterUs;

    // The command line's stop options; `endWhenIdle` for a run that no player watches over (headless, or a
    // replay in the browser page), which then ends 10 s of game time after its input ran out, or, with a stop
    // it can no longer reach, 10 s of game time after the game last played a pass or took input.
    static RunLimits from(const Options& o, bool endWhenIdle);

    void atWait(const Game& g, ReplayFeed* feed) const;
    // Called with the game as the pass is about to begin.
    void atPassBegin(const Game& g, long number);
    void atScenePassEnd(const Game& g, long number);

    // When the last main-loop pass began: events stamped for a pass keep a run going while passes are played.
    std::int64_t lastPassBeginUs = 0;
    std::int64_t lastScenePassEndUs = 0;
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
    Storage& storage() override { return inner_.storage(); }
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
