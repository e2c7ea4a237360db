// The window's keyboard as the PC keyboard delivers it: which SDL key presses and typed text become which
// keys of the game's typeahead buffer, and which presses the window keeps for itself.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/input.hpp"

namespace vorlane {

// Keys the window keeps: they never reach the game.
enum class HostKey { None, ToggleFullscreen, Screenshot, Pause };

// What a key press (repeats included) does: a host action, a key for the buffer, or nothing (printable keys
// arrive as typed text instead).
struct KeyPress {
    HostKey host = HostKey::None;
    std::optional<Key> key;
};
KeyPress mapKeyDown(SDL_Scancode scancode, Uint16 modifiers);

// The characters of typed text (UTF-8) as the game's keys: printable ASCII, an accented letter as its plain
// letter; any other character is left out.
std::vector<Key> mapTypedText(std::string_view utf8);

}  // namespace vorlane
