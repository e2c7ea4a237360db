// SPDX-License-Identifier: GPL-3.0-or-later
// The window's hold on game time over a recorded run. Watching a replay: pause and go on, one pass forward,
// fast-forward x2, x4, x16, back 5 s, back to the start, on to the next game or the next lost man, and Esc or
// Q to end. Playing: the rewind key takes the run back 5 s of game time, as often as wanted, and marks the
// run as practice. Where each of these lands is the watching policy every host shares (replay/watching.hpp);
// this is the window's side of it: its keys, its recording, its strip.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/recorder.hpp"
#include "interface/host.hpp"
#include "interface/storage.hpp"
#include "replay/watching.hpp"

namespace vorlane {

struct Game;

// The high-score file of a run played again: it holds the table the run started with under whatever name the
// game asks for, and keeps what the game saves in memory. The player's own file is never read or written.
class RunStorage final : public Storage {
  public:
    void seed(std::string bytes);
    void reset() { files_.files.clear(); }
    std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) override;
    void replace(const std::string& name, std::string_view bytes) override { files_.replace(name, bytes); }
    std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) override;
    void update(const std::string& name, std::size_t maxBytes, const Change& change) override;

  private:
    void seedName(const std::string& name);
    std::string seed_;
    MemoryStorage files_;
};

class Transport {
  public:
    struct Setup {
        bool watching = false;   // --replay: the window shows a recording and takes no input
        InputEnd replayEnd;      // watching: where the recording's input ends
        bool keep = true;        // playing: the run is recorded
        std::string recordPath;  // playing: where (empty: a new file in the player's folder)
        std::string tablePath;   // playing: the high-score table, never recorded over
        HighScoreTable table;    // watching: the table the recording started with
    };

    // What the window does after a key the transport took.
    enum class Action { None, TogglePause, Step, Speed, EndWatching };

    void start(const Setup& setup);
    bool watching() const { return setup_.watching; }
    // Where the game's files are kept just now: a watched recording's or a run played again's own, or
    // nothing for the player's.
    Storage* storage() { return setup_.watching || catchingUp() ? &runStorage_ : nullptr; }
    Recorder& recorder() { return recorder_; }

    // True while catching up: the window neither sleeps, presents nor sounds, and takes no input.
    bool catchingUp() const { return watching_.catchingUp(); }

    // Called at each moment the game gives the window; gives the recorded input that has come due when
    // playing. True when a catch-up has just landed here (the window then takes up the wall clock again). A
    // forward search that found a lost man throws RunRestart to go back a little before it.
    bool at(Game& g, Moment moment);
    // A step asked for has run its pass (or, outside play, moved on to the next resting moment): the window
    // holds the game here.
    bool stepDone(const Game& g, Moment moment);

    // A key the transport keeps for itself: what the window must do then; nothing for a key that is not the
    // transport's. May throw RunRestart.
    std::optional<Action> key(const Game& g, SDL_Scancode scancode, bool repeat);
    // Playing: the run goes back 5 s of game time, by a fresh run that catches up to there (RunRestart).
    [[noreturn]] void rewind(const Game& g);
    // Playing: the window was closed; throws QuitRequested when the close's recorded time is now.
    void quit(Game& g);
    // The program ends here without the game going on to the recorded close: the close and the claim of a
    // game in play are written at once.
    void endedAbruptly(const Game& g);
    // Held at the end: a search asked for there, or still going when the recording ended, found nothing; the
    // run goes back to where it began (RunRestart).
    void endedWhileSearching();
    int speedFactor() const { return speed_; }
    bool practice() const { return practice_; }

    void gameEnded(const Game& g, GameEnd how, int rank);

    // The strip over the picture, a line or two: game time, the pass and the keys; none when not shown.
    std::vector<std::string> strip(const Game& g, bool held, std::int64_t wallUs);

  private:
    // The run begins again from program start (RunRestart), to catch up to the watching policy's target.
    [[noreturn]] void restartRun();

    Setup setup_;
    Recorder recorder_;
    RunStorage runStorage_;
    Watching watching_;
    bool rewindPending_ = false;  // a rewind's catch-up: the run turns to practice where it lands
    bool practice_ = false;
    int speed_ = 1;
    int gamesEnded_ = 0;  // counted through the run, again from the start after each jump back
    bool quitRecorded_ = false;
    std::int64_t noticeUntilWallUs_ = 0;  // playing: the strip tells of a rewind until then
    bool noticeStarted_ = false;
};

}  // namespace vorlane
