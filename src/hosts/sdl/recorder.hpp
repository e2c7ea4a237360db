// SPDX-License-Identifier: GPL-3.0-or-later
// The run as the window records it: every key and change of the joystick the player gives, kept in memory
// and written to the recording as it comes, with the comment lines that say what the run started from and how
// each game ended. The game reads the player's input from here as well, by the rule any replay of the
// recording follows, so the recording replays exactly; and after a rewind the run is played again from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/input.hpp"
#include "replay/recording.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {

struct Game;

class Recorder {
  public:
    // Records into the file the player named; false with `error` when it cannot be written. Without a file
    // the run is still kept in memory (a rewind needs it).
    bool open(const std::string& path, std::string& error);
    // Records into a new file of the folder named by the local date and time now (see runFileName), the
    // first such name no file holds yet.
    bool openNewRun(const std::string& folder, std::string& error);
    bool active() const { return file_.active(); }
    const std::string& path() const { return file_.path(); }

    // The leading comment lines and the start-setting lines, written once, at the first moment the game has
    // loaded its table (before any input is read).
    void begin(const Game& g, const std::string& started);
    bool begun() const { return begun_; }

    // Input from the player, stamped with the first whole millisecond of game time at or after now: the game
    // reads it there, in the window as in every replay of the recording.
    void key(const Game& g, const Key& key);
    // Recorded only when the readings differ from the last ones recorded (centred, button up at start).
    void stick(const Game& g, int x, int y, bool button);
    void practice(const Game& g);
    // The window was closed: the run ends once the game reaches the quit's time.
    void quit(const Game& g);
    void result(const GameResult& r, std::int64_t gameUs);

    // Hands the game what has come due; a quit that has come due throws QuitRequested.
    void deliverDue(Game& g);
    // Input recorded that the game has not been handed yet.
    bool anyToCome() const { return next_ < events_.size(); }

    // The run begins again from program start: the input is given again from the first event.
    void restart() { next_ = 0; }
    // The run played again has reached its target at the game's present time: what was recorded after it is
    // dropped, and the stick's readings are what the game holds now.
    void cutAfter(const Game& g);

    bool anyResultRanked() const { return ranked_; }

  private:
    void add(const Game& g, ReplayEvent e, const std::string& what);
    void line(std::int64_t dueUs, const std::string& text);

    struct Line {
        std::int64_t dueUs;
        std::uint64_t endOffset;  // the file's size after the line
        std::string text;
    };
    RecordingFile file_;
    bool begun_ = false;
    bool ranked_ = false;
    std::vector<ReplayEvent> events_;  // time-stamped, in order
    std::size_t next_ = 0;             // the next event to hand the game
    std::vector<Line> lines_;          // after the leading lines
    std::uint64_t headerEnd_ = 0;
    int x_ = 70, y_ = 70;
    bool button_ = false;
};

// The folder that keeps the player's runs (made when missing). Empty, with `why`, when there is no such
// folder to be had.
std::string replaysFolder(std::string& why);
// The name of a run's recording: its start's local date and time, "2026-12-23_21-40-05.replay", and the
// `n`th of that second "2026-12-23_21-40-05-2.replay", ... from n = 2.
std::string runFileName(const std::string& stamp, int n);

// Removes the oldest recordings beyond the newest `kept`, except those of runs that put a score in the table
// and the one being written (`writing`). Only the game's own recordings count: a name as runFileName makes it
// whose first lines say it is a recording started at that name's time. Each is read no further than its
// results need, and one larger than any run's recording is no recording of the game's.
void pruneRuns(const std::string& folder, std::size_t kept, const std::string& writing);

// The two names are one file (a link, another spelling of the path, the same file twice).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vorlane
