// SPDX-License-Identifier: GPL-3.0-or-later
// Key presses and typed text turned into the game's keys. Extended keys (arrows, Home, End, the keypad with
// NumLock off, F1 to F10) are NUL and the PC's scan-code character, the same table replay files name.
#include "hosts/sdl/keyboard_map.hpp"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vorlane {

namespace {

// Translates between SDL's keyboard and the game's keys in both directions. Settings words become
// chords through chordNamed, KeyBindings::from stores them with the action they stand for, and
// KeyBindings::map picks the binding for a press, falling back to pressedKey when none fits. Keys
// that type characters mostly bypass that path: outside play they are left unbound, and their text
// arrives through mapTypedText. One spelling table serves both parsing and display, so a name
// shown to the player can be written back in the settings.
Key named(const char* name) {
    for (const KeyName& k : keyNames())
        if (std::strcmp(k.name, name) == 0) return k.key;
    return Key{};
}

// The keys that arrive as a press rather than as text, by the name the replay table gives them.
std::optional<Key> pressedKey(SDL_Scancode sc, bool numLock) {
    const char* name = nullptr;
    switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            name = "Enter";
            break;
        case SDL_SCANCODE_ESCAPE:
            name = "Esc";
            break;
        case SDL_SCANCODE_BACKSPACE:
            name = "Backspace";
            break;
        case SDL_SCANCODE_TAB:
            name = "Tab";
            break;
        case SDL_SCANCODE_UP:
            name = "Up";
            break;
        case SDL_SCANCODE_DOWN:
            name = "Down";
            break;
        case SDL_SCANCODE_LEFT:
            name = "Left";
            break;
        case SDL_SCANCODE_RIGHT:
            name = "Right";
            break;
        case SDL_SCANCODE_HOME:
            name = "Home";
            break;
        case SDL_SCANCODE_END:
            name = "End";
            break;
        case SDL_SCANCODE_PAGEUP:
            name = "PgUp";
            break;
        case SDL_SCANCODE_PAGEDOWN:
            name = "PgDn";
            break;
        case SDL_SCANCODE_INSERT:
            name = "Ins";
            break;
        case SDL_SCANCODE_DELETE:
            name = "Del";
            break;
        case SDL_SCANCODE_F1:
            name = "F1";
            break;
        case SDL_SCANCODE_F2:
            name = "F2";
            break;
        case SDL_SCANCODE_F3:
            name = "F3";
            break;
        case SDL_SCANCODE_F4:
            name = "F4";
            break;
        case SDL_SCANCODE_F5:
            name = "F5";
            break;
        case SDL_SCANCODE_F6:
            name = "F6";
            break;
        case SDL_SCANCODE_F7:
            name = "F7";
            break;
        case SDL_SCANCODE_F8:
            name = "F8";
            break;
        case SDL_SCANCODE_F9:
            name = "F9";
            break;
        case SDL_SCANCODE_F10:
            name = "F10";
            break;
        default:
            break;
    }
    // With NumLock on the keypad types digits and a point, which come as text.
    if (!numLock) {
        // Keypad digits and the point match nothing in the first switch, so with NumLock on they
        // leave name null and yield no key here.
        switch (sc) {
            case SDL_SCANCODE_KP_8:
                name = "Up";
                break;
            case SDL_SCANCODE_KP_2:
                name = "Down";
                break;
            case SDL_SCANCODE_KP_4:
                name = "Left";
                break;
            case SDL_SCANCODE_KP_6:
                name = "Right";
                break;
            case SDL_SCANCODE_KP_7:
                name = "Home";
                break;
            case SDL_SCANCODE_KP_1:
                name = "End";
                break;
            case SDL_SCANCODE_KP_9:
                name = "PgUp";
                break;
            case SDL_SCANCODE_KP_3:
                name = "PgDn";
                break;
            case SDL_SCANCODE_KP_0:
                name = "Ins";
                break;
            case SDL_SCANCODE_KP_PERIOD:
                name = "Del";
                break;
            default:
                break;
        }
    }
    // Letters, digits and other text keys end here: they give no key on the press and are left to
    // mapTypedText.
    if (!name) return std::nullopt;
    return named(name);
}

// The game's font draws printable ASCII, and a replay file names only those characters; a letter beyond it
// would print as a blank in a high-score name and be lost from a recording. So an accented Latin letter is
// typed as its plain letter, and every other character beyond ASCII is not typed at all.
// Latin-1 letters from U+00C0 to U+00FF, '.' for a character with no plain letter.
constexpr std::string_view latin1Letters =
    "AAAAAA.CEEEEIIII"
    "DNOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiii"
    "dnooooo.ouuuuy.y";

std::optional<char> toTypedCharacter(char32_t c) {
    // Control characters and DEL (127) are dropped.
    if (c >= 32 && c < 127) return static_cast<char>(c);
    // The range test must come before the lookup, as the table holds just the 64 characters from
    // U+00C0. U+00E9 is entry 41, 'e'; U+00D7 is entry 23, '.', and is not typed.
    if (c >= 0xC0 && c <= 0xFF && latin1Letters[c - 0xC0] != '.') return latin1Letters[c - 0xC0];
    return std::nullopt;
}

}  // namespace

// Uses the bindings of default-constructed settings, built once on the first call, so a player's
// own settings have no effect here. It maps as outside play, which leaves character keys to the
// text path.
KeyPress mapKeyDown(SDL_Scancode sc, Uint16 mod) {
    static const KeyBindings defaults = KeyBindings::from(Settings{});
    return defaults.map(sc, mod, false);
}

// Relies on the order of SDL's scancodes: A to Z are followed by 1 to 9 and 0, then Enter, Esc,
// Backspace and Tab, then Space to Slash. The gap between the two ranges keeps those four out.
bool typesCharacter(SDL_Scancode sc) {
    // Letters, digits, Space and the punctuation keys of the main block, on any layout.
    return (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_0) ||
           (sc >= SDL_SCANCODE_SPACE && sc <= SDL_SCANCODE_SLASH) || sc == SDL_SCANCODE_NONUSBACKSLASH;
}

namespace {

// The names every text of the game uses for a key where SDL's own differ (the PC's key caps, as the game's
// help and the recordings write them), with the other spellings a player writes; SDL's name comes first.
struct KeySpelling {
    // Must match SDL_GetScancodeName letter for letter, case included, because keyName compares it
    // exactly.
    const char* sdlName;
    const char* name;
    // Compared without regard to case, so one capitalisation of each is enough.
    std::initializer_list<const char*> others;
};
const KeySpelling spellings[] = {
    {"Return", "Enter", {"Return", "Ret", "CR"}},
    {"Escape", "Esc", {"Escape"}},
    {"PageDown", "PgDn", {"PageDown", "Page Down", "PgDown", "PageDn", "Page Dn", "PgDwn", "Next"}},
    {"PageUp", "PgUp", {"PageUp", "Page Up", "Prior"}},
    {"Insert", "Ins", {"Insert"}},
    {"Delete", "Del", {"Delete"}},
    {"Space", "Space", {"Spacebar", "Space Bar", "Blank"}},
    {"Backspace", "Backspace", {"BkSp", "Back Space", "BS"}},
    {"PrintScreen", "PrtSc", {"PrintScreen", "Print Screen", "PrtScr", "PrtScn", "Print"}},
    {"ScrollLock", "ScrLk", {"ScrollLock", "Scroll Lock"}},
    {"Numlock", "NumLock", {"Num Lock", "NumLk"}},
    {"CapsLock", "CapsLock", {"Caps Lock", "Caps"}},
    {"Left", "Left", {"Left Arrow", "Arrow Left", "LeftArrow"}},
    {"Right", "Right", {"Right Arrow", "Arrow Right", "RightArrow"}},
    {"Up", "Up", {"Up Arrow", "Arrow Up", "UpArrow"}},
    {"Down", "Down", {"Down Arrow", "Arrow Down", "DownArrow"}},
    {"Pause", "Pause", {"Break", "Pause/Break"}},
};

// Changes ASCII letters byte by byte and keeps the length, so a position in the result is also
// valid in the original. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A key's name as SDL knows it, from any spelling a player may write.
std::string sdlSpelling(std::string_view name) {
    // The table is searched before the keypad prefixes; otherwise "Num Lock" would match "num" and
    // turn into "Keypad Lock".
    const std::string l = lowered(name);
    for (const KeySpelling& k : spellings) {
        if (l == lowered(k.name) || l == lowered(k.sdlName)) return k.sdlName;
        for (const char* other : k.others)
            if (l == lowered(other)) return k.sdlName;
    }
    // The keypad: "KP 4", "KP4", "Numpad 4", "Num 4", "Keypad4" are SDL's "Keypad 4".
    for (const char* prefix : {"keypad", "numpad", "num", "kp"})
        if (l.rfind(prefix, 0) == 0 && l.size() > std::strlen(prefix)) {
            // Longer prefixes are listed first, so "Numpad 4" loses "numpad" and not just "num".
            // For "KP_4" the rest is "_4", the separator is stripped and the result is "Keypad 4".
            std::string_view rest = std::string_view(name).substr(std::strlen(prefix));
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '-' || rest.front() == '_'))
                rest.remove_prefix(1);
            if (!rest.empty()) return "Keypad " + std::string(rest);
        }
    // Anything unrecognised goes on unchanged, and SDL's own lookup decides whether it is a key.
    return std::string(name);
}

}  // namespace

// Peels modifiers off the front one at a time, then looks up what is left as a key.
// "Ctrl+Shift+PgDn" sets both modifiers and leaves "PgDn", which becomes SDL's "PageDown".
// Modifiers may come in any order, and an unknown key gives nullopt.
std::optional<KeyBindings::Chord> chordNamed(std::string_view name) {
    KeyBindings::Chord c;
    for (;;) {
        const auto plus = name.find('+');
        // A plus at the start or end belongs to the key's name: "Alt+KP +" gives Alt, then stops
        // at "KP +", which becomes "Keypad +".
        if (plus == std::string_view::npos || plus == 0 || plus + 1 == name.size()) break;
        const std::string mod = lowered(name.substr(0, plus));
        // The KMOD masks cover the left and right key together, so a chord does not tell them
        // apart.
        if (mod == "alt")
            c.modifiers |= KMOD_ALT;
        else if (mod == "ctrl" || mod == "control")
            c.modifiers |= KMOD_CTRL;
        else if (mod == "shift")
            c.modifiers |= KMOD_SHIFT;
        else
            break;
        // An unknown word before a plus leaves the loop without reaching this line, so it stays in
        // the name and normally makes the lookup below fail.
        name.remove_prefix(plus + 1);
    }
    c.scancode = SDL_GetScancodeFromName(sdlSpelling(name).c_str());
    if (c.scancode == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    // Ctrl or Alt makes a letter a command rather than text, so such a chord also works outside
    // play. Shift does not: Shift+A still types a character.
    c.typesCharacter = typesCharacter(c.scancode) && (c.modifiers & (KMOD_ALT | KMOD_CTRL)) == 0;
    return c;
}

// Gives SDL's own name for a key outside the table, and an empty string for a scancode SDL has no
// name for.
std::string keyName(SDL_Scancode scancode) {
    const char* sdl = SDL_GetScancodeName(scancode);
    for (const KeySpelling& k : spellings)
        if (std::strcmp(sdl, k.sdlName) == 0) return k.name;
    return sdl;
}

// Writes modifiers in a fixed order, so "shift+ctrl+pagedown" and "Ctrl+Shift+PgDn" both come out
// as "Ctrl+Shift+PgDn".
std::string chordName(const KeyBindings::Chord& chord) {
    std::string name;
    if (chord.modifiers & KMOD_CTRL) name += "Ctrl+";
    if (chord.modifiers & KMOD_ALT) name += "Alt+";
    if (chord.modifiers & KMOD_SHIFT) name += "Shift+";
    return name + keyName(chord.scancode);
}

// Bundles the two checks with the words they accept. Each check returns the standard spelling of a
// valid name and nullopt for an unknown one.
NameCheck sdlNames() {
    NameCheck n;
    n.key = [](std::string_view k) -> std::optional<std::string> {
        const auto chord = chordNamed(k);
        if (!chord) return std::nullopt;
        return chordName(*chord);
    };
    n.button = [](std::string_view b) -> std::optional<std::string> {
        // SDL's button names are lower case, so the player's spelling is lowered before the
        // lookup.
        const auto button = SDL_GameControllerGetButtonFromString(lowered(b).c_str());
        if (button == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
        return std::string(SDL_GameControllerGetStringForButton(button));
    };
    // SDL returns an empty string, not null, for a scancode without a name; those are left out.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        if (*SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)))
            n.keyWords.push_back(keyName(static_cast<SDL_Scancode>(sc)));
    for (const KeySpelling& k : spellings)
        for (const char* other : k.others) n.keyWords.emplace_back(other);
    // Stops before SDL_CONTROLLER_BUTTON_MAX, which has no name: SDL would return null, and a
    // string cannot be built from that.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        n.buttonWords.emplace_back(
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)));
    return n;
}

// Tests the scan-code characters of the four arrows: K left, M right, H up, P down. The leading
// NUL tells them from typed capitals, and End and PgDn, the default step keys, do not count.
bool isWalkingKey(const Key& k) {
    return k.length == 2 && k.first == 0 &&
           (k.second == 'K' || k.second == 'M' || k.second == 'H' || k.second == 'P');
}

KeyBindings KeyBindings::from(const Settings& settings) {
    // Each row sets one of two results: a host action with no PC key, or HostKey::None with the
    // name of the PC key to send.
    struct Action {
        const char* setting;
        HostKey host;
        const char* pcKey;
    };
    // Row order carries over into the binding list, where map lets the earlier of two equally
    // specific bindings win.
    static constexpr Action actions[] = {
        {"walk-left", HostKey::None, "Left"},
        {"walk-right", HostKey::None, "Right"},
        {"climb-up", HostKey::None, "Up"},
        {"climb-down", HostKey::None, "Down"},
        {"jump", HostKey::None, "Space"},
        {"step-left", HostKey::None, "End"},
        {"step-right", HostKey::None, "PgDn"},
        {"menu", HostKey::None, "Esc"},
        {"pause", HostKey::Pause, nullptr},
        {"fullscreen-toggle", HostKey::ToggleFullscreen, nullptr},
        {"screenshot", HostKey::Screenshot, nullptr},
        {"rewind", HostKey::Rewind, nullptr},
        {"settings", HostKey::Settings, nullptr},
    };
    KeyBindings b;
    for (const Action& a : actions)
        for (const std::string& name : settings.words(a.setting))
            if (const auto chord = chordNamed(name)) {
                // The key stays empty for a host action, so the press sends nothing to the game.
                // Words that name no key never get this far and add no binding.
                Binding binding{*chord, a.host, std::nullopt};
                if (a.pcKey) binding.key = named(a.pcKey);
                b.list.push_back(binding);
            }
    return b;
}

// Chooses the most specific binding whose key and modifiers are down. Modifiers beyond those the
// chord asks for do not prevent a match, so a plain F5 binding also answers to Shift+F5 unless
// that chord is bound itself.
KeyPress KeyBindings::map(SDL_Scancode sc, Uint16 mod, bool inPlay, bool* bound) const {
    const Binding* best = nullptr;
    auto held = [&](Uint16 wanted) {
        // Either side's key satisfies a modifier, as each mask holds both the left and the right
        // bit.
        for (const Uint16 m : {Uint16(KMOD_ALT), Uint16(KMOD_CTRL), Uint16(KMOD_SHIFT)})
            if ((wanted & m) && !(mod & m)) return false;
        return true;
    };
    // Counts modifier groups from 0 to 3 rather than bits, since each mask has two.
    auto count = [](Uint16 m) {
        return ((m & KMOD_ALT) != 0) + ((m & KMOD_CTRL) != 0) + ((m & KMOD_SHIFT) != 0);
    };
    for (const Binding& b : list) {
        if (b.chord.scancode != sc || !held(b.chord.modifiers)) continue;
        // Outside play a bound Space or letter must still type, and with Ctrl or Alt held it is
        // left to chords that name them.
        if (b.chord.typesCharacter && (!inPlay || (mod & (KMOD_CTRL | KMOD_ALT)))) continue;
        // The strict comparison keeps the first binding on a tie. With F11 and Alt+F11 both bound,
        // holding Alt picks the second.
        if (!best || count(b.chord.modifiers) > count(best->chord.modifiers)) best = &b;
    }
    if (bound) *bound = best != nullptr;
    // An unbound key keeps its ordinary meaning: with walk-left set to "A" alone, the Left arrow
    // still gives Left.
    if (!best) return {HostKey::None, pressedKey(sc, (mod & KMOD_NUM) != 0)};
    return {best->host, best->key};
}

// Joins the chords of one action for display, as in "F11 or Alt+Enter", and is empty when there
// are none. Character keys are left out outside play, matching what map would accept there.
std::string KeyBindings::names(HostKey host, bool inPlay) const {
    std::string out;
    for (const Binding& b : list) {
        if (b.host != host || (b.chord.typesCharacter && !inPlay)) continue;
        out += (out.empty() ? "" : " or ") + chordName(b.chord);
    }
    return out;
}

// Decodes UTF-8 by hand and keeps the characters toTypedCharacter accepts, so the result may hold
// fewer keys than the text has characters.
std::vector<Key> mapTypedText(std::string_view utf8) {
    std::vector<Key> keys;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The high bits of the lead byte give the length; a stray continuation byte such as 0xA9
        // fits no pattern and gives 0.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        // The length is checked against the end of the text before the later bytes are read, so a
        // cut-off sequence is never read past the end.
        if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
            ++i;  // a broken sequence: skip the byte
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // For C3 A9 it leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9, typed as 'e'.
        char32_t c = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (const auto b = toTypedCharacter(c)) keys.push_back(Key::character(*b));
    }
    return keys;
}

}  // namespace vorlane
