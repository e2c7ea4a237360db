// SPDX-License-Identifier: GPL-3.0-or-later
// The window's settings: a config file the player may edit (vorlane.ini), the command line over it, and
// every setting's default under both. The file is written whole once, when it is missing, with every setting
// in it and a comment for each; after that only the settings screen edits it, and only the lines of the
// settings it changes. A bad line is a warning naming it and leaves that setting at its default (a bad name
// in a list drops only itself): the game always starts.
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
// them and keeps each in the one spelling every text uses ("page down" is kept as PgDn). Left empty, every
// word is taken as written.
struct NameCheck {
    std::function<std::optional<std::string>(std::string_view)> key;     // the key's own name, or nothing
    std::function<std::optional<std::string>(std::string_view)> button;  // the button's own name, or nothing
    std::vector<std::string> keyWords, buttonWords;                      // for "did you mean"
};

// The kinds of setting, as the settings screen changes them.
enum class SettingKind { Flag, Number, Choice, Keys, Buttons, Text };

// What the settings screen needs to know of a setting: its section, name, kind, range or words, default.
struct SettingInfo {
    const char* section;
    const char* name;
    const char* defaultText;
    SettingKind kind;
    int low = 0, high = 0;          // Number: the range; 0 may also be written as the word in `choices`
    const char* choices = nullptr;  // Choice: the words, blank-separated
    const char* comment = "";
};
// Every setting, in the file's order.
const std::vector<SettingInfo>& settingTable();

// The closest of `words` to `word` (letter case aside) when it is close enough to be a slip; empty if none.
std::string closestWord(std::string_view word, const std::vector<std::string>& words);

// Writes control bytes and bytes that are not text as \xNN, so that a warning quoting a file cannot play
// tricks on the terminal.
std::string printable(std::string_view text);

class Settings {
  public:
    Settings();  // every setting at its default

    // Reads FILE over the defaults; every problem is one line, `FILE:LINE: what is wrong`, in `warnings`.
    // A file that cannot be read, or is not a regular file, is one warning too; FILE is opened without
    // waiting, so a FIFO never holds the game up.
    void read(const std::string& path, const NameCheck& names, std::vector<std::string>& warnings);
    // Checks the key settings together: a key the PC's own meaning needs (Esc, Enter, the arrows, ...) given
    // to anything else is refused, that setting keeping its default; a key named by two settings stays with
    // one of them (the one the file set over a default, else the first in the file's order), each a warning.
    void checkBindings(const NameCheck& names, const std::string& path, std::vector<std::string>& warnings);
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

    // The settings file these came from (empty for none), where the settings screen writes its changes.
    std::string filePath;

  private:
    std::vector<SettingValue> values_;
};

// The settings file with only the line of setting NAME (in SECTION) changed to `text`: the line edited in
// place, keeping its indentation and end-of-line comment, or added at the end of its section (the section
// added at the end of the file when there is none). Comments, order and every other line stay as they are.
std::string editedConfigText(std::string_view fileText, std::string_view section, std::string_view name,
                             std::string_view text);
// Edits the file at `path` so (written to a new file and renamed over it, so a crash leaves the old one).
// False with `error` when it cannot be read or written.
bool editConfigFile(const std::string& path, std::string_view name, std::string_view text,
                    std::string& error);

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
