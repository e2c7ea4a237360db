// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard map: which presses and typed text reach the game as which PC keys, and which the window keeps.
#include "hosts/sdl/keyboard_map.hpp"

#include <gtest/gtest.h>

#include "hosts/desktop/config.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {
namespace {

// Checks the ways a keystroke can go, as a key press, through the player's bindings, or as typed
// text. mapKeyDown turns a scancode and its modifiers into a KeyPress, whose host field names an
// action for the window and whose optional key is what the game gets; the tables here expect one
// or the other, not both. KeyBindings is built from Settings and makes the same choice with the
// player's own keys, also weighing whether play is on. Printable characters come through
// mapTypedText instead, so a press of one must give no key or the game would get it twice. The
// tests share no state and can run in any order.
TEST(KeyboardMap, PressesGiveThePcKeys) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        Key key;
    };
    // Extended keys carry the PC scan code written as a character: Up is 72, 'H', and the function
    // keys run in sequence, so F2 is 60, '<', and F10 is 68, 'D'. The rows with a modifier show
    // that NumLock does not change the keypad's Enter and Shift does not change an arrow.
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, KMOD_NONE, Key::character(13)},
        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, Key::character(13)},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, Key::character(27)},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, Key::character(8)},
        {SDL_SCANCODE_TAB, KMOD_NONE, Key::character(9)},
        {SDL_SCANCODE_UP, KMOD_NONE, Key::extended('H')},
        {SDL_SCANCODE_DOWN, KMOD_NONE, Key::extended('P')},
        {SDL_SCANCODE_LEFT, KMOD_SHIFT, Key::extended('K')},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, Key::extended('M')},
        {SDL_SCANCODE_HOME, KMOD_NONE, Key::extended('G')},
        {SDL_SCANCODE_END, KMOD_NONE, Key::extended('O')},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, Key::extended('I')},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Key::extended('Q')},
        {SDL_SCANCODE_INSERT, KMOD_NONE, Key::extended('R')},
        {SDL_SCANCODE_DELETE, KMOD_NONE, Key::extended('S')},
        {SDL_SCANCODE_F2, KMOD_NONE, Key::extended('<')},
        {SDL_SCANCODE_F10, KMOD_NONE, Key::extended('D')},
        // The keypad with NumLock off moves like the grey keys.
        {SDL_SCANCODE_KP_8, KMOD_NONE, Key::extended('H')},
        {SDL_SCANCODE_KP_2, KMOD_NONE, Key::extended('P')},
        {SDL_SCANCODE_KP_4, KMOD_NONE, Key::extended('K')},
        {SDL_SCANCODE_KP_6, KMOD_NONE, Key::extended('M')},
        {SDL_SCANCODE_KP_1, KMOD_NONE, Key::extended('O')},
        {SDL_SCANCODE_KP_3, KMOD_NONE, Key::extended('Q')},
        {SDL_SCANCODE_KP_7, KMOD_NONE, Key::extended('G')},
        {SDL_SCANCODE_KP_9, KMOD_NONE, Key::extended('I')},
        {SDL_SCANCODE_KP_0, KMOD_NONE, Key::extended('R')},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, Key::extended('S')},
    };
    for (const Case& c : cases) {
        const KeyPress p = mapKeyDown(c.scancode, c.mod);
        EXPECT_EQ(p.host, HostKey::None) << SDL_GetScancodeName(c.scancode);
        // An ASSERT, because the next line dereferences the optional; a key that gives nothing
        // ends the test here.
        ASSERT_TRUE(p.key.has_value()) << SDL_GetScancodeName(c.scancode) << " gives the game nothing";
        EXPECT_EQ(*p.key, c.key) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(KeyboardMap, PrintableKeysAndTheNumericKeypadComeAsTextOnly) {
    // A letter, Space and the keypad with NumLock on are typed text; the press itself gives nothing, so
    // nothing arrives twice.
    for (SDL_Scancode sc : {SDL_SCANCODE_A, SDL_SCANCODE_SPACE, SDL_SCANCODE_1, SDL_SCANCODE_KP_5})
        EXPECT_FALSE(mapKeyDown(sc, KMOD_NONE).key.has_value()) << SDL_GetScancodeName(sc);
    // The same scancodes give movement keys when NumLock is off: KP_8 is extended 'H' with
    // KMOD_NONE and nothing with KMOD_NUM, so the modifier alone decides.
    for (SDL_Scancode sc : {SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_PERIOD})
        EXPECT_FALSE(mapKeyDown(sc, KMOD_NUM).key.has_value()) << SDL_GetScancodeName(sc);
}

TEST(KeyboardMap, TheWindowKeepsItsOwnKeys) {
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        HostKey host;
    };
    // Either Alt key turns Enter into the fullscreen switch, while Enter without Alt stays
    // character 13 for the game.
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, KMOD_LALT, HostKey::ToggleFullscreen},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, HostKey::ToggleFullscreen},
        {SDL_SCANCODE_F11, KMOD_NONE, HostKey::ToggleFullscreen},
        {SDL_SCANCODE_F12, KMOD_NONE, HostKey::Screenshot},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, HostKey::Pause},
        {SDL_SCANCODE_F1, KMOD_NONE, HostKey::Settings},
    };
    for (const Case& c : cases) {
        const KeyPress p = mapKeyDown(c.scancode, c.mod);
        EXPECT_EQ(p.host, c.host) << SDL_GetScancodeName(c.scancode);
        // A key the window acts on must stop there, or one press would both work the window and
        // count as input in the game.
        EXPECT_FALSE(p.key.has_value()) << SDL_GetScancodeName(c.scancode) << " also reached the game";
    }
}

TEST(KeyboardMap, KeysNamedInTheSettingsActAsTheirGameKeysAndCharacterKeysOnlyInPlay) {
    Settings settings;
    // A value is a list parted by commas, and an entry may carry a modifier. Actions not set here
    // keep their default keys, which is why Right still gives 'M' below.
    settings.set("walk-left", "Left, A");
    settings.set("jump", "Space, Ctrl+J");
    settings.set("pause", "Pause, P, F9");
    const KeyBindings b = KeyBindings::from(settings);
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        bool inPlay;
        HostKey host;
        std::optional<Key> key;
        // True when a binding matched, whether it led to a game key or a window action. Home gives
        // the game 'G' with this false, so a key alone does not mean that a binding was used.
        bool bound;
    };
    // Outside play a plain character key must stay free for typing, so A and P match only in play,
    // while Left, F9 and Ctrl+J match in both states. Modifiers count too: J without Ctrl matches
    // nothing even in play.
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, true, HostKey::None, Key::extended('K'), true},
        {SDL_SCANCODE_A, KMOD_NONE, false, HostKey::None, std::nullopt, false},  // types 'a' as text
        {SDL_SCANCODE_LEFT, KMOD_NONE, false, HostKey::None, Key::extended('K'), true},
        {SDL_SCANCODE_J, KMOD_LCTRL, false, HostKey::None, Key::character(' '), true},
        {SDL_SCANCODE_J, KMOD_NONE, true, HostKey::None, std::nullopt, false},
        {SDL_SCANCODE_P, KMOD_NONE, true, HostKey::Pause, std::nullopt, true},
        {SDL_SCANCODE_P, KMOD_NONE, false, HostKey::None, std::nullopt, false},
        {SDL_SCANCODE_F9, KMOD_NONE, false, HostKey::Pause, std::nullopt, true},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, false, HostKey::None, Key::extended('M'), true},
        {SDL_SCANCODE_HOME, KMOD_NONE, true, HostKey::None, Key::extended('G'), false},  // the PC's own
    };
    for (const Case& c : cases) {
        // Set afresh for each row, so a match in one row cannot carry over into the next.
        bool bound = false;
        const KeyPress p = b.map(c.scancode, c.mod, c.inPlay, &bound);
        const std::string what = std::string(SDL_GetScancodeName(c.scancode)) + (c.inPlay ? " in play" : "");
        EXPECT_EQ(p.host, c.host) << what;
        EXPECT_EQ(p.key, c.key) << what;
        EXPECT_EQ(bound, c.bound) << what;
    }
    // Names come in the order the setting lists them. Outside play P is left out, since pressing
    // it there would not pause.
    EXPECT_EQ(b.names(HostKey::Pause, true), "Pause or P or F9");
    EXPECT_EQ(b.names(HostKey::Pause, false), "Pause or F9");
}

TEST(KeyboardMap, KeysAreReadByEverySpellingAndNamedOneWay) {
    // Each spelling a player writes, and the one name every text gives the key (the names the game's help
    // and the recordings use).
    const std::pair<const char*, const char*> cases[] = {
        {"PageDown", "PgDn"},
        {"page down", "PgDn"},
        {"PgDn", "PgDn"},
        {"pgup", "PgUp"},
        {"Return", "Enter"},
        {"enter", "Enter"},
        {"Escape", "Esc"},
        {"ESC", "Esc"},
        {"Insert", "Ins"},
        {"del", "Del"},
        {"Spacebar", "Space"},
        {"space", "Space"},
        {"KP 4", "Keypad 4"},
        {"numpad4", "Keypad 4"},
        {"Keypad Enter", "Keypad Enter"},
        {"alt+return", "Alt+Enter"},
        {"Control+Shift+a", "Ctrl+Shift+A"},
        {"Left Arrow", "Left"},
        {"f12", "F12"},
        {"Pause", "Pause"},
    };
    const NameCheck names = sdlNames();
    for (const auto& [written, name] : cases)
        EXPECT_EQ(names.key(written), std::optional<std::string>(name)) << written;
    // A modifier with no key after it and an unknown modifier are refused outright, not cut down
    // to the part that can be read.
    for (const char* bad : {"Nokey", "Alt+", "Hyper+A", ""}) EXPECT_FALSE(names.key(bad).has_value()) << bad;
    EXPECT_EQ(names.button("A"), std::optional<std::string>("a"));
    EXPECT_FALSE(names.button("z").has_value());
    // The suggestion for a misspelt name is picked from the known key words; here two letters are
    // swapped.
    EXPECT_EQ(closestWord("Spcae", names.keyWords), "Space");
    // The settings' own defaults are written in these names, so the pause notice says what the help says.
    EXPECT_EQ(KeyBindings::from(Settings{}).names(HostKey::ToggleFullscreen, false),
              "F11 or Alt+Enter or Alt+Keypad Enter");
    EXPECT_EQ(KeyBindings::from(Settings{}).names(HostKey::Settings, false), "F1");
}

TEST(KeyboardMap, TypedTextIsWhatTheGameCanShowAndAReplayCanName) {
    // Joins the text of the resulting keys into one string, so a dropped character shows up as a
    // gap in the comparison.
    auto text = [](std::string_view utf8) {
        std::string s;
        for (const Key& k : mapTypedText(utf8)) s += k.text();
        return s;
    };
    EXPECT_EQ(text("aZ ?~"), "aZ ?~");
    // An accented letter is typed as its plain letter: the name entry shows it and a recording keeps it.
    EXPECT_EQ(text("Zo\xC3\xAB \xC3\x89\xC3\xB1\xC3\x87\xC3\xBF\xC3\x98"), "Zoe EnCyO");
    // Sharp s and the times sign start with the same byte, C3, as the accented letters above, so
    // the choice is made for each character and not by the lead byte.
    EXPECT_EQ(text("\xE2\x82\xAC\xC2\xBD\xC3\x9F\xC3\x97"), "");  // euro, one half, sharp s, times: nothing
    EXPECT_EQ(text("x\xC3"), "x");                                // a cut sequence is skipped
    // A key with no replay name could not be written to a recording, so the plain letters must
    // each have one.
    for (const Key& k : mapTypedText("\xC3\xA0\xC3\xBC\xC3\x85\xC3\xB0"))
        EXPECT_FALSE(replayKeyName(k).empty()) << k.text();
}

}  // namespace
}  // namespace vorlane
