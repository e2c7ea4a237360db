// SPDX-License-Identifier: GPL-3.0-or-later
// The settings screen: the arrows change each kind of setting, keys and buttons are bound by pressing them
// with every conflict shown, the PC's own keys are never given away, Esc leaves.
#include "hosts/sdl/settings_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlane {
namespace {

struct Press {
    SDL_Scancode scancode;
    Uint16 mod = KMOD_NONE;
};

// The screen opened on a fresh set of settings, moved down to NAME, then the presses; what changed.
struct Screen {
    Settings settings;
    SettingsScreen screen;
    std::vector<std::string> changed;
    bool closed = false;
    void go(const char* name, std::initializer_list<Press> presses) {
        screen.open();
        screen.key(settings, SDL_SCANCODE_HOME, 0);
        while (screen.chosen() != name) screen.key(settings, SDL_SCANCODE_DOWN, 0);
        for (const Press& p : presses) {
            const auto r = screen.key(settings, p.scancode, p.mod);
            changed.insert(changed.end(), r.changed.begin(), r.changed.end());
            closed = closed || r.closed;
        }
    }
    std::string bottom() const {
        const auto l = screen.lines(settings);
        return l[l.size() - 2] + " " + l.back();
    }
};

TEST(SettingsScreen, TheArrowsChangeEachKindOfSettingAndDelPutsTheDefaultBack) {
    struct Case {
        const char* name;
        std::initializer_list<Press> presses;
        const char* text;
    };
    const Case cases[] = {
        {"fullscreen", {{SDL_SCANCODE_RIGHT}}, "on"},
        {"fullscreen", {{SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_LEFT}}, "off"},
        {"speaker", {{SDL_SCANCODE_RIGHT}}, "raw"},
        {"control", {{SDL_SCANCODE_LEFT}}, "joystick"},  // round from the first word to the last
        {"volume", {{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LEFT}}, "90"},
        {"volume", {{SDL_SCANCODE_RIGHT}}, "100"},  // no further than the top
        {"scale", {{SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_RIGHT}}, "2"},
        {"scale", {{SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_LEFT}}, "auto"},
        {"captions", {{SDL_SCANCODE_RETURN}}, "on"},
        {"volume", {{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_DELETE}}, "100"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.go(c.name, c.presses);
        EXPECT_EQ(s.settings.text(c.name), c.text) << c.name;
        EXPECT_TRUE(std::all_of(s.changed.begin(), s.changed.end(),
                                [&](const std::string& n) { return n == c.name; }));
        EXPECT_FALSE(s.changed.empty()) << c.name;
    }
}

TEST(SettingsScreen, KeysAreBoundByPressingThemAndEveryConflictIsShown) {
    struct Case {
        const char* name;
        std::initializer_list<Press> presses;
        std::vector<std::pair<const char*, const char*>> after;
        const char* says;  // at the bottom of the screen, "" for anything
    };
    const Case cases[] = {
        // Two keys, a chord among them, then Enter.
        {"jump",
         {{SDL_SCANCODE_RETURN},
          {SDL_SCANCODE_J},
          {SDL_SCANCODE_LCTRL, KMOD_LCTRL},
          {SDL_SCANCODE_K, KMOD_LCTRL},
          {SDL_SCANCODE_RETURN}},
         {{"jump", "J, Ctrl+K"}},
         ""},
        // A key of another setting's goes, and that setting loses it.
        {"jump",
         {{SDL_SCANCODE_RETURN}, {SDL_SCANCODE_P}, {SDL_SCANCODE_RETURN}},
         {{"jump", "P"}, {"pause", "Pause"}},
         "P was pause's key: it goes to jump."},
        // The PC's own keys stay the game's.
        {"screenshot",
         {{SDL_SCANCODE_RETURN}, {SDL_SCANCODE_BACKSPACE}},
         {{"screenshot", "F12"}},
         "Backspace is the PC's own key for the prompts: it stays so."},
        {"jump",
         {{SDL_SCANCODE_RETURN}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RETURN}},
         {{"jump", "Space"}, {"walk-left", "Left"}},
         ""},
        // Its own PC key a setting may name; Alt+Enter is no PC key.
        {"menu",
         {{SDL_SCANCODE_RETURN}, {SDL_SCANCODE_F10}, {SDL_SCANCODE_RETURN, KMOD_LALT}, {SDL_SCANCODE_RETURN}},
         {{"menu", "F10, Alt+Enter"}, {"fullscreen-toggle", "F11, Alt+Keypad Enter"}},
         ""},
        // Esc while binding leaves it as it was; Esc otherwise leaves the screen.
        {"jump",
         {{SDL_SCANCODE_RETURN}, {SDL_SCANCODE_J}, {SDL_SCANCODE_ESCAPE}},
         {{"jump", "Space"}},
         "Nothing changed."},
    };
    for (const Case& c : cases) {
        Screen s;
        s.go(c.name, c.presses);
        for (const auto& [name, text] : c.after)
            EXPECT_EQ(s.settings.text(name), text) << c.name << " " << name;
        if (*c.says) {
            EXPECT_EQ(s.bottom().rfind(c.says, 0), 0u) << s.bottom();
        }
        EXPECT_FALSE(s.closed);
        EXPECT_TRUE(s.screen.isOpen());
    }
    Screen s;
    s.go("jump", {{SDL_SCANCODE_ESCAPE}});
    EXPECT_TRUE(s.closed);
    EXPECT_FALSE(s.screen.isOpen());
}

TEST(SettingsScreen, ButtonsAreBoundByPressingThemOnTheController) {
    Screen s;
    s.go("jump-buttons", {{SDL_SCANCODE_RETURN}});
    s.screen.button(s.settings, SDL_CONTROLLER_BUTTON_B);
    s.screen.button(s.settings, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    const auto r = s.screen.key(s.settings, SDL_SCANCODE_RETURN, 0);
    EXPECT_EQ(r.changed, std::vector<std::string>{"jump-buttons"});
    EXPECT_EQ(s.settings.text("jump-buttons"), "b, leftshoulder");
    EXPECT_EQ(s.settings.words("jump-buttons"), (std::vector<std::string>{"b", "leftshoulder"}));
}

TEST(SettingsScreen, EveryLineFitsTheScreenAndEverySettingCanBeReached) {
    Screen s;
    s.screen.open();
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < settingTable().size(); ++i) {
        const auto lines = s.screen.lines(s.settings);
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(SettingsScreen::lineCount));
        for (const std::string& l : lines)
            EXPECT_LE(l.size(), static_cast<std::size_t>(SettingsScreen::columns)) << l;
        // The lit line is the chosen setting's.
        EXPECT_EQ(lines[static_cast<std::size_t>(s.screen.lit())].rfind(s.screen.chosen(), 0), 0u)
            << s.screen.chosen();
        seen.push_back(s.screen.chosen());
        s.screen.key(s.settings, SDL_SCANCODE_DOWN, 0);
    }
    std::vector<std::string> all;
    for (const SettingInfo& i : settingTable()) all.emplace_back(i.name);
    EXPECT_EQ(seen, all);
}

}  // namespace
}  // namespace vorlane
