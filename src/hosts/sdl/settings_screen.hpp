// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own settings screen: every setting of the settings file in a list over the picture, changed
// with the arrows, keys and gamepad buttons bound by pressing them. It only edits the settings; the window
// applies each change at once and keeps it in the file.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/desktop/config.hpp"

namespace vorlane {

class SettingsScreen {
  public:
    // The lines the screen shows: a title, the settings, and two lines of help or news at the bottom.
    static constexpr int lineCount = 23;
    static constexpr int columns = 38;

    bool isOpen() const { return open_; }
    void open();
    void close() { open_ = capturing_ = false; }

    // What a press did: the settings it changed (already changed in `settings`), and whether it closed the
    // screen.
    struct Result {
        std::vector<std::string> changed;
        bool closed = false;
    };
    Result key(Settings& settings, SDL_Scancode scancode, Uint16 modifiers);
    Result button(Settings& settings, SDL_GameControllerButton button);
    // The window could not keep a change in the file (or anything else worth telling): shown at the bottom.
    void tell(std::string message) { message_ = std::move(message); }

    std::vector<std::string> lines(const Settings& settings) const;
    // Which of `lines` is lit up: the chosen setting.
    int lit() const;
    // The setting chosen (its name), for tests.
    std::string chosen() const;

  private:
    Result finishCapture(Settings& settings);
    static constexpr int visibleRows = lineCount - 5;

    bool open_ = false;
    std::size_t selected_ = 0, top_ = 0;
    bool capturing_ = false;
    std::vector<std::string> captured_;
    std::vector<std::pair<std::string, std::string>> takenFrom_;  // (setting, key) given to the one bound
    std::string message_;
};

}  // namespace vorlane
