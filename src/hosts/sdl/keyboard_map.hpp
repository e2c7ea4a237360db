// SPDX-License-Identifier: GPL-3.0-or-later
// The window's keyboard as the PC keyboard delivers it: which SDL key presses and typed text become which
// keys of the game's typeahead buffer, and which presses the window keeps for itself.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/desktop/config.hpp"
#include "pc/input.hpp"

namespace vorlane {

// Keys the window keeps: they never reach the game.
enum class HostKey { None, ToggleFullscreen, Screenshot, Pause, Rewind, Settings };

// What a key press (repeats included) does: a host action, a key for the buffer, or nothing (printable keys
// arrive as typed text instead).
struct KeyPress {
    HostKey host = HostKey::None;
    std::optional<Key> key;
};
KeyPress mapKeyDown(SDL_Scancode scancode, Uint16 modifiers);

// The keys the settings name: a game key (typing what the PC's own key for it types) or one of the window's
// own. A key that types a character (a letter, a digit, Space) does what it is bound to only while the man is
// in play; at the menu, the level prompt and the name entry it types its character as always.
struct KeyBindings {
    struct Chord {
        SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
        Uint16 modifiers = 0;  // KMOD_ALT, KMOD_CTRL, KMOD_SHIFT: held as well (either side)
        bool typesCharacter = false;
    };
    struct Binding {
        Chord chord;
        HostKey host = HostKey::None;
        std::optional<Key> key;
    };
    std::vector<Binding> list;

    static KeyBindings from(const Settings& settings);
    // What a press does with these bindings, `inPlay` or not; nothing bound gives the PC's own meaning.
    KeyPress map(SDL_Scancode scancode, Uint16 modifiers, bool inPlay, bool* bound = nullptr) const;
    // The names of the keys bound to `host` that work now, "A or B", for the pause notice.
    std::string names(HostKey host, bool inPlay) const;
};

// Reads a key's name as a player writes it ("Left", "Keypad 4", "Alt+Enter", "PageDown", "page down", "Esc",
// "Spacebar"), letter case aside; nothing if it names no key.
std::optional<KeyBindings::Chord> chordNamed(std::string_view name);
// The one name every text of the game gives a key ("PgDn", "Enter", "Esc", "Keypad 4", "F12"), and a chord
// ("Alt+Enter").
std::string keyName(SDL_Scancode scancode);
std::string chordName(const KeyBindings::Chord& chord);
// The names the settings take: keys and gamepad buttons, each kept in its one spelling.
NameCheck sdlNames();

// A key of the main block that types a character (a letter, a digit, Space, punctuation).
bool typesCharacter(SDL_Scancode scancode);

// A walking or climbing key: what hold-to-walk watches.
bool isWalkingKey(const Key& k);

// The characters of typed text (UTF-8) as the game's keys: printable ASCII, an accented letter as its plain
// letter; any other character is left out.
std::vector<Key> mapTypedText(std::string_view utf8);

}  // namespace vorlane
