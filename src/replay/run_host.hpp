// SPDX-License-Identifier: GPL-3.0-or-later
// The run host: wraps any host (the bare headless one, the window, the browser page) for every run, played
// live or from a replay, and adds what a run needs on top of it: the stop options and the idle end that
// finish it, and, with a replay, input fed from it as its events come due. The wrapped host still keeps time,
// shows the screen and plays the sound; while a replay plays it takes no input from the player.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "cli/options.hpp"
#include "game/game.hpp"
#include "interface/host.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {

// Hands one replay event to the game's input (a key into the buffer, the stick's readings, the practice
// mark); a quit throws QuitRequested.
void applyReplayEvent(Game& g, const ReplayEvent& e);

// A headless run's recording (replay/run_recording.hpp), told of each replay event as it is handed to the
// game. Called directly, not through a table of virtual functions: the page's build must see that handing on
// an event never reaches a wait.
class RunRecording;

// Feeds a replay into a game's input as its events come due, read from the file as the game reaches them. A
// quit event throws QuitRequested. The feed keeps when its next event of each kind is due, so that a call
// with nothing due is one comparison; the next event is read from the file only once the one before it was
// delivered.
class ReplayFeed {
  public:
    // No replay: nothing ever comes due.
    ReplayFeed() = default;
    explicit ReplayFeed(const Replay& replay);
    // Delivers the time-stamped events due at the game's present time.
    void deliverDue(Game& g) {
        if (anyDue(g)) deliverDueNow(g);
    }
    // A time-stamped event is due (or the next is still to be read).
    bool anyDue(const Game& g) const { return g.clockUs >= timedDueUs_; }
    // Delivers the events stamped for main-loop pass `number`.
    void deliverForPass(Game& g, long number) {
        if (anyForPass(number)) deliverForPassNow(g, number);
    }
    // An event stamped for a pass up to `number` is due (or the next is still to be read).
    bool anyForPass(long number) const { return number >= passDue_; }
    // When the next time-stamped event is due, in microseconds of game time; `never` once none is left.
    std::int64_t timedDueUs() { return timedDueUs_ == unread ? readTimed() : timedDueUs_; }
    // No time-stamped event is left to come (events stamped for a pass may still wait for it).
    bool timedDone() { return timedDueUs() == never; }
    bool done() { return timedDone() && passDue() == never; }
    // The pass the next event stamped for a pass waits for; `never` once none is left.
    std::int64_t passEventDue() { return passDue(); }
    std::int64_t lastDeliveryUs() const { return lastDeliveryUs_; }
    void watch(RunRecording* recording) { recording_ = recording; }

    static constexpr std::int64_t never = INT64_MAX;

  private:
    // Below every game time and pass number: the next event is still to be read.
    static constexpr std::int64_t unread = INT64_MIN;
    std::int64_t passDue() { return passDue_ == unread ? readByPass() : passDue_; }
    void deliverDueNow(Game& g);
    void deliverForPassNow(Game& g, long number);
    std::int64_t readTimed();
    std::int64_t readByPass();
    void apply(Game& g, const ReplayEvent& e);
    // A cursor only for a kind of event the replay has: the other kind's lines are never read for it.
    std::optional<ReplayCursor> timed_;
    std::optional<ReplayCursor> byPass_;
    std::int64_t timedDueUs_ = never;  // the next time-stamped event's game time, in microseconds
    std::int64_t passDue_ = never;     // the pass the next event stamped for a pass waits for
    std::int64_t lastDeliveryUs_ = 0;
    RunRecording* recording_ = nullptr;
};

// A stop option met, and which: a recording of the run ends it with a quit at the same place.
struct StopMet : RunStopped {
    enum class Where { Wait, Pass, ScenePass } where = Where::Wait;
    std::int64_t number = 0;  // Pass: the pass that was about to begin; ScenePass: the scene pass just run
};

// The stop options of a run, checked at the matching moments; a limit met throws StopMet (the idle end a
// plain RunStopped).
// A run with no player whose stop can no longer be reached: no input is left to come and the game has waited
// for some for 10 s of game time without playing a pass. It ends where it stands, with exit status 3.
struct StopUnreachable : RunStopped {
    std::string message;
};

// How long a run with no player goes on after its input ran out (or, with a stop it can no longer reach,
// after it last played a pass or took input) before it ends: 10 s of game time.
constexpr std::int64_t idleRunEndsAfterUs = 10'000'000;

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
    // A run with no player and no stop option, as --verify and --headless --replay without stops play it.
    static RunLimits unattended() { return from(Options{}, true); }

    // The game time from which a wait stops the run, as things stand (ReplayFeed::never: no stop in sight).
    // Input delivered and passes played only ever move it later: waits before it need not call atWait.
    std::int64_t stopDueUs(ReplayFeed& feed) const;
    void atWait(const Game& g, ReplayFeed& feed) const {
        if (g.clockUs >= stopDueUs(feed)) stop(g);
    }
    // Called with the game as the pass is about to begin.
    void atPassBegin(const Game& g, long number) {
        if (stopAfterPasses && number > *stopAfterPasses) throw StopMet{{}, StopMet::Where::Pass, number};
        lastPassBeginUs = g.clockUs;
    }
    void atScenePassEnd(const Game& g, long number) {
        if (stopAfterScenePasses && number >= *stopAfterScenePasses)
            throw StopMet{{}, StopMet::Where::ScenePass, number};
        lastScenePassEndUs = g.clockUs;
    }

    // When the last main-loop pass began: events stamped for a pass keep a run going while passes are played.
    std::int64_t lastPassBeginUs = 0;
    std::int64_t lastScenePassEndUs = 0;

  private:
    // The stop met at a wait: RunStopped, or StopUnreachable with its message.
    [[noreturn]] void stop(const Game& g) const;
};

// What a run of the runner adds to any host: the replay's input as its events come due, the stops, and how
// the run starts. The run host calls it at each wait, read of the input and pass beginning.
class RunControl {
  public:
    // Without a replay, input is the wrapped host's own and only the limits apply.
    RunControl(std::optional<Replay> replay, RunLimits limits);

    // Most waits come before anything is due, and are only a comparison.
    void atWait(Game& g) {
        if (g.clockUs >= nextLookUs_) look(g);
    }
    // Most reads of the input come before the next event is due, and are only a comparison too.
    void atPoll(Game& g) { feed_.deliverDue(g); }
    void atPassBegin(Game& g, long number) {
        limits_.atPassBegin(g, number);
        feed_.deliverForPass(g, number);
    }
    void atScenePassEnd(const Game& g, long number) { limits_.atScenePassEnd(g, number); }

    bool replaying() const { return start_.has_value(); }
    std::optional<StartSettings> start() const { return start_; }
    void watch(RunRecording* recording) { feed_.watch(recording); }
    std::int64_t passEventDue() { return feed_.passEventDue(); }

  private:
    // A wait that has reached nextLookUs_: the stops, the events due and when to look again. Out of line so
    // that the waits before it stay a comparison.
    [[gnu::noinline]] void look(Game& g);

    ReplayFeed feed_;  // empty without a replay
    RunLimits limits_;
    std::optional<StartSettings> start_;
    // No stop is met and no time-stamped event comes due before this game time, so waits before it only
    // wait. The first wait looks.
    std::int64_t nextLookUs_ = INT64_MIN;
};

// The run host around a host of type Inner. Around Host it wraps any host through its virtual calls;
// around a final host class (the browser page's) its calls into that host are direct, which in the page's
// WebAssembly saves an indirect call at every wait, read of the input and pass beginning.
template <class Inner>
class RunHostOver final : public Host {
  public:
    // Without a replay, input is the wrapped host's own and only the limits apply.
    RunHostOver(Inner& inner, std::optional<Replay> replay, RunLimits limits)
        : inner_(inner), run_(std::move(replay), limits) {}

    void waited(Game& g, WaitKind kind) override {
        run_.atWait(g);
        if constexpr (std::is_same_v<Inner, Host>)
            hostWaited(inner_, g, kind);
        else
            inner_.waited(g, kind);  // a final host's own wait, called directly
    }
    void poll(Game& g) override {
        run_.atPoll(g);
        inner_.poll(g);
    }
    void passBegins(Game& g, long number) override {
        run_.atPassBegin(g, number);
        inner_.passBegins(g, number);
    }
    void scenePassEnded(Game& g, long number) override {
        run_.atScenePassEnd(g, number);
        inner_.scenePassEnded(g, number);
    }
    SoundSink* soundSink() override { return inner_.soundSink(); }
    Storage& storage() override { return inner_.storage(); }
    void gameEnded(Game& g, GameEnd how, int rank) override { inner_.gameEnded(g, how, rank); }
    void notice(const std::string& text) override { inner_.notice(text); }
    void failed(const std::string& message) override { inner_.failed(message); }

    bool replaying() const { return run_.replaying(); }
    // How the run starts when it plays a replay, in any host: as the replay says, joystick control and sound
    // on where it says nothing. Nothing without a replay (the host's own choice or start-up's defaults hold).
    std::optional<StartSettings> start() const { return run_.start(); }
    // Each event handed to the game is written to `recording` first (nothing: none is).
    void watch(RunRecording* recording) { run_.watch(recording); }
    // The pass the replay's next event stamped for a pass waits for (ReplayFeed::never: none is left).
    std::int64_t passEventDue() { return run_.passEventDue(); }

  private:
    Inner& inner_;
    RunControl run_;
};

using RunHost = RunHostOver<Host>;

// A fresh game on a run host, started as every host starts a run: as its replay says, or without a
// replay as `otherwise` says (a window's or the page's settings; start-up's defaults when nothing). The one
// place a run's start is chosen, so that the runner, the window, the page and --verify cannot differ.
template <class Inner>
std::unique_ptr<Game> newRunGame(RunHostOver<Inner>& host,
                                 const std::optional<StartSettings>& otherwise = std::nullopt) {
    auto game = std::make_unique<Game>(host);
    if (const auto start = host.start())
        game->start = *start;
    else if (otherwise)
        game->start = *otherwise;
    return game;
}

}  // namespace vorlane
