// Replay files: one input event a line, stamped with the game time (or the main-loop pass) at which it
// becomes readable. The headless runner plays them; the window host records them and can play them back.
//
//   WHEN key NAME        WHEN stick X Y BUTTON        WHEN quit
//
// WHEN is whole milliseconds of game time, or pN: just before main-loop pass N begins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.hpp"

namespace vorlane {

struct Game;

struct ReplayEvent {
    enum class Kind { KeyPress, Stick, Quit } kind = Kind::KeyPress;
    std::int64_t whenMs = 0;  // with the time form
    std::int64_t pass = 0;    // with the pN form
    Key key;
    int x = 70, y = 70;
    bool button = false;
};

struct Replay {
    std::vector<ReplayEvent> timed;   // in file order, non-decreasing whenMs
    std::vector<ReplayEvent> byPass;  // in file order, non-decreasing pass
};

// Reads a replay file; on a malformed one returns nothing with `error` as "FILE:LINE: what is wrong".
std::optional<Replay> readReplay(const std::string& path, std::string& error);
std::optional<Replay> parseReplay(const std::string& text, const std::string& name, std::string& error);

// The replay-file name of a key ("p", "Enter", "Left", ...), or "" for a key the format cannot name.
std::string replayKeyName(const Key& key);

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

// The stop options of a run, checked by any host at the matching moments; a limit met throws RunStopped.
struct RunLimits {
    std::optional<std::int64_t> stopAtMs;
    std::optional<std::int64_t> stopAfterPasses;
    std::optional<std::int64_t> stopAfterScenePasses;
    // With no stop option, a headless run ends this long after the replay's last delivered event.
    std::optional<std::int64_t> idleEndUs;

    void atWait(const Game& g, const ReplayFeed* feed) const;
    // Called with the game as the pass is about to begin.
    void atPassBegin(const Game& g, long number) const;
    void atScenePassEnd(long number) const;

    // When the last main-loop pass began: events stamped for a pass keep a run going while passes are played.
    mutable std::int64_t lastPassBeginUs = 0;
};

}  // namespace vorlane
