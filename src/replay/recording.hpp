// SPDX-License-Identifier: GPL-3.0-or-later
// Run recordings: a plain replay file whose comment lines say what the run started from and how each of its
// games ended, so that the run can be played again, checked and watched. The reader of replays skips every
// comment; these are read by --verify and by the window when it watches or rewinds.
//
//   # vorlane recording
//   # version vorlane 1.0.0
//   # started 2026-12-23 21:40:05
//   # settings sound=on control=joystick
//   # table rank=1 score=10000 name=""                  (five lines: the table as the run found it)
//   ...event lines...
//   # result game=1 pass=5210 ms=163420 score=2750 level=1 rooms=1 end=over rank=3 practice=no
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/high_score_table.hpp"

namespace vorlane {

struct Game;
enum class GameEnd;

// VORLANE_VERSION comes from the build: the project version in CMakeLists.txt.
inline constexpr const char* versionText = "vorlane " VORLANE_VERSION;

// How one game of a run ended.
struct GameResult {
    int game = 0;         // 1, 2, ... counted through the run
    long pass = 0;        // the main-loop pass it ended on
    std::int64_t ms = 0;  // game time then
    float score = 0;
    int level = 0;
    int rooms = 0;    // rooms cleared, the special room among them
    std::string end;  // "over" (all men lost), "left" (Esc), "unfinished" (the run ended during it)
    int rank = 0;     // the place taken in the high-score table, 0 for none
    bool practice = false;
    // The level the game was started at (the level prompt's answer). Not written into "# result" lines,
    // whose form is fixed: a claim read back from one has 0 here.
    int startLevel = 0;

    bool operator==(const GameResult&) const = default;
};

// A claim read from a "# result" line holds for a game played: every field the line carries is the same.
bool claimHolds(const GameResult& claim, const GameResult& played);

GameResult resultOf(const Game& g, int number, GameEnd how, int rank);
// A game still in play when the run ended.
GameResult unfinishedResult(const Game& g, int number);

// "# result game=1 ... practice=no\n", and back; nothing for a line that is not a result line.
std::string resultComment(const GameResult& r);
std::optional<GameResult> parseResultComment(std::string_view line);
// One line for a person: "game 1: score 2750, level 1, 1 room cleared, game over at pass 5210 (2:43), rank
// 3".
std::string describeResult(const GameResult& r);
// The result as JSON; `withStartLevel` adds "startLevel" (for a game played, not for a claim).
std::string resultJson(const GameResult& r, bool withStartLevel = false);

// The five "# table" lines, and the table read back from a recording's text (nothing when it has none).
std::string tableComments(const HighScoreTable& table);
std::optional<HighScoreTable> tableFromComments(std::string_view text);
// The table a recording's run started with: its "# table" lines, or the default table (as the game reads it
// back from a new file) when it has none.
HighScoreTable startingTable(std::string_view text);
// Every "# result" line of a recording's text, in file order.
std::vector<GameResult> resultsFromComments(std::string_view text);

// The claim lines of a recording checked one at a time as a scan of the file meets its comment lines: each
// "# result" line well formed and numbered after the one before it (games end in order, so claims can be
// matched as the games end), each "# table" line well formed and every rank given once.
class ClaimCheck {
  public:
    // A comment line at `number`: "" when it is well formed or no claim line, else what is wrong with it.
    std::string line(std::string_view line, long long number);
    // After the last line: "" when the table is whole (or the recording has none), else "LINE: what is
    // wrong" at its first table line.
    std::string finish() const;
    // The table the run started with: the "# table" lines, or the default table.
    HighScoreTable table() const;

  private:
    HighScoreTable table_;
    bool seen_[5] = {};
    long long firstTableLine_ = 0;
    long long lastGame_ = 0;
};
// A "# result" or "# table" line: its first word after "# " is result or table.
bool isClaimLine(std::string_view line, std::string_view word);

// The local date and time now, in strftime's `format`: a recording's "# started" line and a kept run's file
// name both take it.
std::string localTimeText(const char* format);

// The leading comment lines of a run's recording.
std::string recordingHeader(const std::string& started, const std::string& settings,
                            const HighScoreTable& table);

// A recording written as the run goes: every line reaches the file at once, so a crash or a closed window
// leaves a valid replay up to that moment. A write that fails (a full disk) is said once on standard error
// with its reason, the file is cut back to its last whole line, and the run goes on without recording.
class RecordingFile {
  public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();

    // A file the player named (--record FILE): made, or emptied when it is a file already. A pipe is opened
    // without waiting: with no program reading it, the open fails with the reason.
    bool open(const std::string& path, std::string& error);
    // A new file under a name nothing holds yet, never opened through a link (two copies of the game started
    // in the same second each get a file of their own): Taken when the name is in use.
    enum class Created { Yes, Taken, No };
    Created create(const std::string& path, std::string& error);

    bool active() const { return fd_ >= 0 && !failed_; }
    const std::string& path() const { return path_; }
    // Writes whole lines: a write cut short leaves nothing of them in the file.
    void write(std::string_view text);
    // Flushes to the disk: at each game's end.
    void sync();
    // Bytes written so far, and dropping everything after a point (a rewind).
    std::uint64_t size() const { return size_; }
    void truncate(std::uint64_t size);

  private:
    void fail(const char* what, int error);
    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace vorlane
