// Replay files: one input event a line, stamped with the game time (or the main-loop pass) at which it
// becomes readable. The headless runner plays them; the window host records them and can play them back.
//
//   WHEN key NAME        WHEN stick X Y BUTTON        WHEN quit        WHEN practice
//   0 control keyboard|joystick        0 sound on|off        (how the run starts: first, before any event)
//
// WHEN is whole milliseconds of game time, or pN: just before main-loop pass N begins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.hpp"

namespace vorlane {

struct ReplayEvent {
    enum class Kind { KeyPress, Stick, Quit, Practice } kind = Kind::KeyPress;
    std::int64_t whenMs = 0;  // with the time form
    long pass = 0;            // with the pN form
    Key key;
    int x = 70, y = 70;
    bool button = false;
};

// How a replay's run starts, where its first lines say so (`0 control keyboard`, `0 sound off`, ...).
struct ReplayStart {
    std::optional<bool> keyboardControl;
    std::optional<bool> soundOn;
};

struct Replay {
    ReplayStart start;
    std::vector<ReplayEvent> timed;   // in file order, non-decreasing whenMs
    std::vector<ReplayEvent> byPass;  // in file order, non-decreasing pass
};

// Reads a replay file; on a malformed one returns nothing with `error` as "FILE:LINE: what is wrong".
std::optional<Replay> readReplay(const std::string& path, std::string& error);
std::optional<Replay> parseReplay(const std::string& text, const std::string& name, std::string& error);

// The replay-file name of a key ("p", "Enter", "Left", ...), or "" for a key the format cannot name.
std::string replayKeyName(const Key& key);

}  // namespace vorlane
