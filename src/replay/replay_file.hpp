// SPDX-License-Identifier: GPL-3.0-or-later
// Replay files: one input event a line, stamped with the game time (or the main-loop pass) at which it
// becomes readable. The headless runner plays them; the window host records them and can play them back.
//
//   WHEN key NAME        WHEN stick X Y BUTTON        WHEN quit        WHEN practice
//   0 control keyboard|joystick        0 sound on|off        (how the run starts: first, before any event)
//
// WHEN is whole milliseconds of game time, or pN: just before main-loop pass N begins.
//
// A replay is read twice, never held whole: first a scan of every line that refuses a malformed file before
// the run starts, then, as the game reaches them, two cursors that each read on through the file for their
// own kind of event (time-stamped, or stamped for a pass). Memory stays the same whatever the file's length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/input.hpp"

namespace vorlane {

// The latest game time a replay line or a stop option may name: a year of game time. Anything later is a
// mistake, and would keep a run going for hours.
constexpr long long maxGameMs = 365LL * 24 * 3600 * 1000;

// A line longer than this (its end of line not counted) is refused.
constexpr std::size_t maxReplayLineBytes = 4096;

// One event, as small as it can be: the cursors hold one at a time.
struct ReplayEvent {
    enum class Kind : std::uint8_t { KeyPress, Stick, Quit, Practice };
    std::int64_t when = 0;  // milliseconds of game time, or the pass number with byPass
    Kind kind = Kind::KeyPress;
    bool byPass = false;
    char keyFirst = 0, keySecond = 0;
    std::uint8_t keyLength = 0;
    std::uint8_t x = 70, y = 70;
    bool button = false;

    Key key() const { return Key{keyFirst, keySecond, keyLength}; }
};

// How a replay's run starts, where its first lines say so (`0 control keyboard`, `0 sound off`, ...).
struct ReplayStart {
    std::optional<bool> keyboardControl;
    std::optional<bool> soundOn;
};

// The bytes of a replay, read by position: a file read in pieces, or a text held in memory.
class ReplaySource {
  public:
    virtual ~ReplaySource() = default;
    // Up to `size` bytes from `offset` into `into`: how many (0 at the end), or -1 with `error` set.
    virtual long read(std::uint64_t offset, char* into, std::size_t size, std::string& error) const = 0;
};

// A replay found well formed: its name (for messages), how its run starts, and where its events are read.
struct Replay {
    std::string name;
    ReplayStart start;
    std::shared_ptr<const ReplaySource> source;
    std::uint64_t timedEvents = 0;
    std::uint64_t passEvents = 0;
};

// Checks every line of a replay file and returns it ready to play; on a malformed one returns nothing with
// `error` as "FILE:LINE: what is wrong". A replay that cannot be read at all (missing, a folder, a device, a
// read error) gives "FILE: cannot be read: WHY", with `unreadable` set when given.
//
// `comments`, when given, is shown each comment line (one whose first byte is '#', its end of line left off)
// with its number as the scan meets it, and gives "" to go on or what is wrong with the line, which refuses
// the file at it ("FILE:LINE: what is wrong"): how --verify checks a recording's claims in the same scan.
using CommentCheck = std::function<std::string(std::string_view line, long long number)>;
std::optional<Replay> readReplay(const std::string& path, std::string& error, bool* unreadable = nullptr,
                                 const CommentCheck& comments = {});
std::optional<Replay> parseReplay(std::string text, const std::string& name, std::string& error,
                                  const CommentCheck& comments = {});

// Reads forward through a replay's lines, one piece of the file at a time, giving the events of one kind in
// file order. A line that no longer reads as it did when the replay was checked (the file changed while it
// played) throws GameFailure.
class ReplayCursor {
  public:
    enum class Events { Timed, ByPass, All };
    ReplayCursor(const Replay& replay, Events which);
    ReplayCursor(ReplayCursor&&) noexcept;
    ReplayCursor& operator=(ReplayCursor&&) noexcept;
    ~ReplayCursor();

    // The next event, or nothing at the end of the file; stays valid until next() is called.
    const ReplayEvent* peek();
    void next() { loaded_ = false; }

    // The reading of lines, shared with the checking scan.
    struct Lines;

  private:
    std::unique_ptr<Lines> lines_;
    Events which_;
    ReplayEvent event_;
    bool loaded_ = false;
    bool atEnd_ = false;
    long long left_ = 0;  // events of this kind the checking scan counted and the cursor has not yet read
};

// Reads forward through a replay's comment lines (those whose first byte is '#'), a piece of the file at a
// time, as a cursor reads its events.
class ReplayComments {
  public:
    explicit ReplayComments(const Replay& replay);
    ReplayComments(ReplayComments&&) noexcept;
    ReplayComments& operator=(ReplayComments&&) noexcept;
    ~ReplayComments();
    // The next comment line, its end of line left off, valid until the next call; nothing at the end of the
    // file. A read error, or a line grown too long since the scan, throws GameFailure.
    std::optional<std::string_view> next();

  private:
    std::unique_ptr<ReplayCursor::Lines> lines_;
};

// The replay-file name of a key ("p", "Enter", "Left", ...), or "" for a key the format cannot name.
std::string replayKeyName(const Key& key);

// A word of a bad line as an error message shows it: short, quoted, with control and non-ASCII bytes escaped.
std::string excerpt(std::string_view word);

// One line of a replay (no end of line) read each of the reader's two ways, so tests can hold them against
// each other: quickly, only the common shapes recordings write (false for any other line, which may still be
// well formed), and fully, every line. Where the quick reading gives an event the full one gives the same.
struct ReplayLineReading {
    enum class Kind { Nothing, Event, Setting, Bad };
    Kind kind = Kind::Nothing;
    ReplayEvent event;    // with Event
    std::string problem;  // with Bad
};
bool readReplayLineQuickly(std::string_view line, ReplayEvent& event);
ReplayLineReading readReplayLineFully(std::string_view line);

}  // namespace vorlane
