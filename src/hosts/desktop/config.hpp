// SPDX-License-Identifier: GPL-3.0-or-later
// The window's settings: a config file the player may edit (vorlane.ini), the command line over it, and
// every setting's default under both. The file is written once, when it is missing, with every setting in it
// and a comment for each; the game never writes it again. A bad line is a warning naming it and leaves that
// setting at its default: the game always starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

struct Options;

enum class SettingSource { Default, File, CommandLine };

// One setting as it stands: its text (as it would be written in the file) and where it came from.
struct SettingValue {
    std::string text;
    SettingSource source = SettingSource::Default;
    int line = 0;  // in the file, when it came from there
};

// The names the window knows for keys and gamepad buttons; the config checks a setting's words against
// them. Left empty, every word is taken.
struct NameCheck {
    std::function<bool(std::string_view)> key;
    std::function<bool(std::string_view)> button;
};

class Settings {
  public:
    Settings();  // every setting at its default

    // Reads FILE over the defaults; every problem is one line, `FILE:LINE: what is wrong`, in `warnings`.
    // A file that cannot be read is one warning too.
    void read(const std::string& path, const NameCheck& names, std::vector<std::string>& warnings);
    // Sets one setting from the command line (no check: the command line's reader checked it).
    void set(std::string_view name, std::string text, SettingSource source = SettingSource::CommandLine);

    const SettingValue& value(std::string_view name) const;
    bool flag(std::string_view name) const;
    int number(std::string_view name) const;
    const std::string& text(std::string_view name) const { return value(name).text; }
    // The words of a list setting (keys, buttons), in order.
    std::vector<std::string> words(std::string_view name) const;

    // The settings in force, one a line, each with where it came from (for --print-config).
    std::string describe(const std::string& path) const;

  private:
    std::vector<SettingValue> values_;
};

// The file as the game writes it when there is none: every setting at its default, each with its comment.
std::string defaultConfigText();

// Where the config file lives: FILE from --config, else $XDG_CONFIG_HOME/vorlane/vorlane.ini (by default
// ~/.config/vorlane/vorlane.ini); empty when no home is known.
std::string configPath(const std::string& fromCommandLine);

// Writes the default file at `path` (making its folder) when nothing is there; false with `error` when it
// cannot be written. An existing file is never touched.
bool writeDefaultConfigIfMissing(const std::string& path, std::string& error);

// The command line's window options over the settings: --scale, --fullscreen, --speaker, --no-focus-pause,
// --control.
void applyCommandLine(Settings& settings, const Options& options);

// The settings of a run in a window: the file (written first when it is missing and `writeIfMissing`), then
// the command line. Every warning goes to standard error; `path` tells which file it was.
Settings loadSettings(const Options& options, const NameCheck& names, bool writeIfMissing, std::string& path);

// The names of the settings that hold keys: the game's keys and the window's own, in the file's order.
const std::vector<std::string>& keySettingNames();

}  // namespace vorlane
