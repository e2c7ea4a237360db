// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a recording and going back in a run: where a seek, a step, "on to the next game", "on to the next
// lost man" and a jump back land, decided once for every host that shows a run (the window and the page), so
// that the same command gives the same answer in both. No host's types here: a host calls it at each moment
// the game gives it and does what it answers (sleep again, show the picture, begin the run again).
//
// Nothing is snapshotted. A jump back is a fresh run from program start that catches up on the input without
// showing itself until it reaches its target; a jump forward is the same catching up from where the run
// stands. A catch-up lands only where the game rests between steps: at the start of a main-loop pass, the end
// of a halftime scene pass, or an idle poll (a key wait, the still menu), the first one at or after the
// target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "game/game.hpp"
#include "pc/input.hpp"

namespace vorlane {

struct Replay;

// Where a recording's input ends: its last time-stamped event and its last event stamped for a pass.
struct InputEnd {
    std::int64_t ms = 0;
    std::int64_t pass = 0;
};
InputEnd inputEndOf(const Replay& replay);

// Where the game stands when it calls its host.
enum class Moment { PassBegin, ScenePassEnd, IdlePoll, OtherWait, Poll };

// How many runs a player's folder of runs (or the page's database) keeps besides those that put a score in
// the table: the newest ones.
constexpr std::size_t runsKept = 50;

// What a watcher's strip shows in place of the pass once the recording has played to its end.
inline constexpr const char* endOfRecordingText = "end of the recording";

class Watching {
  public:
    // A jump back goes back this much game time (the watcher's Left, the player's rewind).
    static constexpr std::int64_t backUs = 5'000'000;
    // The next lost man is shown from this long before the last pass he played.
    static constexpr std::int64_t beforeLossUs = 3'000'000;

    // What the host does next.
    enum class Then {
        GoOn,     // carry on as before
        Landed,   // a catch-up has just arrived here: take up the wall clock, show the picture
        Restart,  // begin the run again from program start with a fresh game; it catches up to target()
    };

    // Where the recording's input ends: a search for the next game or lost man looks no further than 10 s of
    // game time (and, for events stamped for a pass, 333 passes) past it.
    void setInputEnd(InputEnd end) { inputEnd_ = end; }

    // The watcher's commands. Those that go back answer Restart.
    Then seekTo(const Game& g, std::int64_t us);
    Then back(const Game& g) { return seekTo(g, backTarget(g)); }
    Then toStart() { return restartTo(0); }
    void nextGame(const Game& g);
    void nextMan(const Game& g);
    // One main-loop pass forward (outside play, on to the next resting moment); stepDone() says when it is.
    void step(const Game& g);
    // Where a jump back 5 s from now lands: the whole millisecond at or before, never before the start.
    static std::int64_t backTarget(const Game& g);
    // The run goes back to `us` (the watcher's seek back, the player's rewind).
    Then restartTo(std::int64_t us);

    // Called at each moment the game gives the host, after the input due there was handed to the game. At
    // almost every moment nothing is being caught up or searched for and only the counts move: that much is
    // inline, since the page's host calls this at every wait, poll and pass.
    Then at(const Game& g, Moment moment) {
        if (catchingUp()) return catchUpAt(g, moment);
        count(g, moment);
        return Then::GoOn;
    }
    // The run came to its end (the recording's quit, the game left, its input run out): a search still going
    // found nothing and goes back where it began (Restart); anything else rests on the last picture (GoOn).
    Then runEnded();
    // The recording has played to its end and the host rests on its last picture, until a command takes the
    // run back (a restart) or the watcher leaves.
    bool atEnd() const { return atEnd_; }
    // A step asked for has come to its resting moment here: the host holds the game.
    bool stepDone(const Game& g, Moment moment) { return stepping_ && stepEnds(g, moment); }
    void gameEnded();

    // True while catching up: the host neither sleeps, shows nor sounds, and takes no input.
    bool catchingUp() const { return target_.has_value() || scout_ != Scout::None; }
    bool stepping() const { return stepping_; }
    std::optional<std::int64_t> target() const { return target_; }
    // The last search found nothing (said until the next command), and where the last catch-up landed.
    bool notFound() const { return notFound_; }
    void commandGiven() { notFound_ = false; }
    std::int64_t landedUs() const { return landedUs_; }

  private:
    enum class Scout { None, NextGame, NextMan };
    // The counts every moment keeps: games begun, the last pass's game time and the men left.
    void count(const Game& g, Moment moment) {
        if (g.playing && !wasPlaying_) ++gamesStarted_;
        wasPlaying_ = g.playing;
        if (moment == Moment::PassBegin) lastPassUs_ = g.clockUs;
        lastMen_ = g.state.men;
    }
    // at() while catching up or searching: whether the target is reached here.
    Then catchUpAt(const Game& g, Moment moment);
    // stepDone() while a step is asked for.
    bool stepEnds(const Game& g, Moment moment);
    static bool resting(Moment m) {
        return m == Moment::PassBegin || m == Moment::ScenePassEnd || m == Moment::IdlePoll;
    }

    InputEnd inputEnd_;
    std::optional<std::int64_t> target_;  // catching up to this game time
    Scout scout_ = Scout::None;
    bool stepping_ = false;
    long stepFromPasses_ = 0;
    std::int64_t stepFromUs_ = 0;
    // Counted through the run, again from the start after each jump back.
    int gamesStarted_ = 0;
    bool wasPlaying_ = false;
    int lastMen_ = 0;
    std::int64_t lastPassUs_ = 0;  // game time at the last main-loop pass begun
    int scoutFrom_ = 0;            // games started when a search began
    std::int64_t scoutFromUs_ = 0;
    bool notFound_ = false;
    std::int64_t landedUs_ = 0;
    bool atEnd_ = false;
};

}  // namespace vorlane
