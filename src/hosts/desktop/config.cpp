// SPDX-License-Identifier: GPL-3.0-or-later
// The settings table, the config file read, and the file written when there is none.
#include "hosts/desktop/config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/options.hpp"
#include "hosts/desktop/folders.hpp"

namespace vorlane {

namespace {

enum class Kind { Flag, Number, Choice, Keys, Buttons, Text };

struct Info {
    const char* section;
    const char* name;
    const char* defaultText;
    Kind kind;
    int low = 0, high = 0;          // Number: the range; 0 may also be written as the word in `choices`
    const char* choices = nullptr;  // Choice: the words, blank-separated
    const char* comment = "";
};

// Every setting, in the file's order.
const std::vector<Info>& table() {
    static const std::vector<Info> t{
        {"window", "scale", "auto", Kind::Number, 1, 16, "auto",
         "The window's size in multiples of 320 x 240 (1 to 16), or auto: the largest that fits the screen."},
        {"window", "fullscreen", "off", Kind::Flag, 0, 0, nullptr, "Start in full screen (on or off)."},
        {"window", "focus-pause", "on", Kind::Flag, 0, 0, nullptr,
         "Stand still while the window does not have the focus (on or off)."},
        {"window", "screenshot-scale", "1", Kind::Number, 1, 8, nullptr,
         "Screenshots are the game's own picture (320 x 200, 640 x 200 for the text screen) made this many\n"
         "# times larger (1 to 8)."},
        {"sound", "sound", "on", Kind::Flag, 0, 0, nullptr,
         "The game's sound at start (on or off); S at the menu switches it as always."},
        {"sound", "speaker", "soft", Kind::Choice, 0, 0, "soft raw",
         "soft: the speaker's square wave softened a little; raw: the bare wave."},
        {"sound", "volume", "100", Kind::Number, 0, 100, nullptr, "Loudness in percent (0 to 100)."},
        {"play", "control", "auto", Kind::Choice, 0, 0, "auto keyboard joystick",
         "How a new run is steered: keyboard, joystick, or auto (joystick when a game controller is plugged\n"
         "# in at start-up, else keyboard). C at the menu switches it as always."},
        {"play", "keep-runs", "on", Kind::Flag, 0, 0, nullptr,
         "Record every run into the replays folder among the player's files, keeping the newest 50 and\n"
         "# every run that put a score in the table (on or off)."},
        {"play", "hold-to-walk", "off", Kind::Flag, 0, 0, nullptr,
         "off: the man walks on after an arrow is let go, until another key stops him (the game's own "
         "feel).\n"
         "# on: he stops when the last walking or climbing key is let go."},
        {"keys", "walk-left", "Left", Kind::Keys, 0, 0, nullptr,
         "Keys, several to a line with commas between them, by their names (Left, Space, A, Keypad 4, F9,\n"
         "# ...); Alt+, Ctrl+ or Shift+ may go before a name. The game's keys: each key named types what "
         "the\n"
         "# PC's own key for it types; the PC's own keys (the arrows, End, PageDown, Space, Escape) keep "
         "their\n"
         "# meaning whatever is named here."},
        {"keys", "walk-right", "Right", Kind::Keys},
        {"keys", "climb-up", "Up", Kind::Keys},
        {"keys", "climb-down", "Down", Kind::Keys},
        {"keys", "jump", "Space", Kind::Keys},
        {"keys", "step-left", "End", Kind::Keys},
        {"keys", "step-right", "PageDown", Kind::Keys},
        {"keys", "menu", "Escape", Kind::Keys, 0, 0, nullptr,
         "Leaves play for the menu; at the menu, the game."},
        {"keys", "pause", "Pause, P", Kind::Keys, 0, 0, nullptr,
         "The window's own keys; they never reach the game. A key that types a character (a letter, a "
         "digit,\n"
         "# Space) does what it is bound to only while the man is in play: at the menu, the level prompt "
         "and\n"
         "# the name entry it types as always, so P still plays and names take every letter."},
        {"keys", "fullscreen-toggle", "F11, Alt+Return, Alt+Keypad Enter", Kind::Keys},
        {"keys", "screenshot", "F12", Kind::Keys},
        {"keys", "rewind", "F9", Kind::Keys, 0, 0, nullptr,
         "Takes play back 5 s of game time, again with each press. A run rewound is a practice run: its\n"
         "# games put no score in the high-score table."},
        {"gamepad", "dead-zone", "25", Kind::Number, 0, 90, nullptr,
         "How far the stick moves before it counts, in percent of the way (0 to 90)."},
        {"gamepad", "jump-buttons", "a", Kind::Buttons, 0, 0, nullptr,
         "The buttons that jump, several to a line: a b x y leftshoulder rightshoulder start back ..."},
        {"board", "address", "", Kind::Text, 0, 0, nullptr,
         "A board that plays submitted runs again and ranks them (https://...), for vorlane --submit FILE.\n"
         "# Nothing is ever sent while it is empty."},
        {"board", "name", "", Kind::Text, 0, 0, nullptr,
         "The name to play under there; the first run sent under it keeps it yours."},
    };
    return t;
}

std::size_t indexOf(std::string_view name) {
    const auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (name == t[i].name) return i;
    return t.size();
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool isWordOf(std::string_view word, const char* words) {
    for (const std::string& w : splitWords(words))
        if (w == word) return true;
    return false;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text without the blanks at either end.
std::string_view trimmed(std::string_view t) {
    const auto first = t.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = t.find_last_not_of(" \t\r\f\v");
    return t.substr(first, last - first + 1);
}

// A list of keys is written with commas between the names, as some names hold a blank ("Keypad 4").
std::vector<std::string> keyList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();  // no keys at all
    return out;
}

// The value checked against its setting's kind: the text to keep, or nothing with `why` set.
std::optional<std::string> check(const Info& info, const std::string& raw, const NameCheck& names,
                                 std::string& why) {
    const std::string v = raw;
    switch (info.kind) {
        case Kind::Flag: {
            const std::string l = lower(v);
            if (l == "on" || l == "yes" || l == "true" || l == "1") return "on";
            if (l == "off" || l == "no" || l == "false" || l == "0") return "off";
            why = "takes on or off, not '" + v + "'";
            return std::nullopt;
        }
        case Kind::Number: {
            if (info.choices && lower(v) == info.choices) return std::string(info.choices);
            int n = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec == std::errc() && p == v.data() + v.size() && !v.empty() && n >= info.low &&
                n <= info.high)
                return std::to_string(n);
            why = "takes a whole number from " + std::to_string(info.low) + " to " +
                  std::to_string(info.high) +
                  (info.choices ? std::string(" or ") + info.choices : std::string()) + ", not '" + v + "'";
            return std::nullopt;
        }
        case Kind::Choice:
            if (isWordOf(lower(v), info.choices)) return lower(v);
            why = "takes one of " + std::string(info.choices) + ", not '" + v + "'";
            return std::nullopt;
        case Kind::Keys: {
            std::string joined;
            for (const std::string& k : keyList(v)) {
                if (k.empty() || (names.key && !names.key(k))) {
                    why = k.empty() ? "has an empty key name (names go between commas)"
                                    : "'" + k + "' is not a key name";
                    return std::nullopt;
                }
                joined += (joined.empty() ? "" : ", ") + k;
            }
            return joined;
        }
        case Kind::Text:
            if (v.size() <= 256) return v;
            why = "is longer than 256 characters";
            return std::nullopt;
        case Kind::Buttons: {
            std::string joined;
            for (const std::string& b : splitWords(v)) {
                if (names.button && !names.button(lower(b))) {
                    why = "'" + b + "' is not a gamepad button";
                    return std::nullopt;
                }
                joined += (joined.empty() ? "" : " ") + lower(b);
            }
            return joined;
        }
    }
    return std::nullopt;
}

// One line of the settings file, as the reader takes it.
struct IniLine {
    enum class Type { Nothing, Section, Setting, Bad, BadSection } type = Type::Nothing;
    std::string section, name, value;
};

// Blank lines and lines that begin with ';' or '#' are comments; "[section]"; "name = value" (or
// "name: value"), where a ';' after a space or tab begins a comment at the end of the line. Spaces and tabs
// around names and values do not count, whatever the indentation.
IniLine parseIniLine(std::string_view raw) {
    IniLine l;
    const std::string_view t = trimmed(raw);
    if (t.empty() || t[0] == ';' || t[0] == '#') return l;
    if (t[0] == '[') {
        const auto close = t.find(']');
        l.type = close == std::string_view::npos ? IniLine::Type::BadSection : IniLine::Type::Section;
        if (close != std::string_view::npos) l.section = std::string(t.substr(1, close - 1));
        return l;
    }
    const auto split = t.find_first_of("=:");
    if (split == std::string_view::npos) {
        l.type = IniLine::Type::Bad;
        return l;
    }
    std::string_view value = t.substr(split + 1);
    for (std::size_t i = 1; i < value.size(); ++i)
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            value = value.substr(0, i);
            break;
        }
    l.type = IniLine::Type::Setting;
    l.name = std::string(trimmed(t.substr(0, split)));
    l.value = std::string(trimmed(value));
    return l;
}

}  // namespace

Settings::Settings() {
    for (const Info& i : table()) values_.push_back({i.defaultText, SettingSource::Default, 0});
}

const SettingValue& Settings::value(std::string_view name) const {
    const std::size_t i = indexOf(name);
    if (i >= values_.size()) std::abort();  // a name the code itself got wrong
    return values_[i];
}

bool Settings::flag(std::string_view name) const {
    return value(name).text == "on";
}

int Settings::number(std::string_view name) const {
    int n = 0;
    const std::string& t = value(name).text;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

std::vector<std::string> Settings::words(std::string_view name) const {
    if (table()[indexOf(name)].kind == Kind::Keys) return keyList(value(name).text);
    return splitWords(value(name).text);
}

void Settings::set(std::string_view name, std::string text, SettingSource source) {
    const std::size_t i = indexOf(name);
    if (i >= values_.size()) return;
    values_[i] = {std::move(text), source, 0};
}

void Settings::read(const std::string& path, const NameCheck& names, std::vector<std::string>& warnings) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        warnings.push_back(path + ": cannot be read: " + std::strerror(errno));
        return;
    }
    // A settings file is a few kilobytes; anything past a megabyte is not one and is not read on.
    constexpr std::size_t most = 1 << 20;
    std::string text;
    char piece[4096];
    for (std::size_t n; text.size() < most && (n = std::fread(piece, 1, sizeof piece, file)) > 0;)
        text.append(piece, n);
    std::fclose(file);
    if (text.size() > most) text.resize(most);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark some editors write

    std::string section;
    int line = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const IniLine l = parseIniLine(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line;
        const std::string where = path + ":" + std::to_string(line) + ": ";
        switch (l.type) {
            case IniLine::Type::Nothing:
                continue;
            case IniLine::Type::Section:
                section = l.section;
                continue;
            case IniLine::Type::Bad:
                warnings.push_back(where + "not a setting (NAME = VALUE); it is left out");
                continue;
            case IniLine::Type::BadSection:
                warnings.push_back(where + "not a section ([NAME]); the settings below it stay in [" +
                                   (section.empty() ? std::string("the one they name") : section) + "]");
                continue;
            case IniLine::Type::Setting:
                break;
        }
        const std::size_t i = indexOf(l.name);
        if (i >= table().size()) {
            warnings.push_back(where + "'" + l.name + "' is not a setting; it is left out");
            continue;
        }
        const Info& info = table()[i];
        if (!section.empty() && section != info.section) {
            warnings.push_back(where + "'" + l.name + "' belongs in [" + info.section + "], not [" + section +
                               "]; it is left out");
            continue;
        }
        std::string why;
        if (const auto checked = check(info, l.value, names, why)) {
            values_[i] = {*checked, SettingSource::File, line};
        } else {
            values_[i] = {info.defaultText, SettingSource::Default, 0};
            warnings.push_back(where + l.name + " " + why + "; the default " + info.defaultText + " holds");
        }
    }
}

std::string Settings::describe(const std::string& path) const {
    std::string out;
    const char* section = "";
    const auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (std::string_view(section) != t[i].section) {
            section = t[i].section;
            out += std::string(out.empty() ? "" : "\n") + "[" + section + "]\n";
        }
        const SettingValue& v = values_[i];
        std::string line = std::string(t[i].name) + " = " + v.text;
        if (line.size() < 36) line.resize(36, ' ');
        line += "  ; ";
        switch (v.source) {
            case SettingSource::Default:
                line += "default";
                break;
            case SettingSource::File:
                line += path + ":" + std::to_string(v.line);
                break;
            case SettingSource::CommandLine:
                line += "command line";
                break;
        }
        out += line + "\n";
    }
    return out;
}

std::string defaultConfigText() {
    std::string out =
        "# vorlane's settings. The game wrote this file once, with every setting at its default; it never\n"
        "# writes it again, so edit it freely. The command line wins over it (vorlane --print-config shows\n"
        "# the settings in force and where each came from). A line that is wrong is named in a warning and\n"
        "# its setting keeps its default.\n";
    const char* section = "";
    for (const Info& i : table()) {
        if (std::string_view(section) != i.section) {
            section = i.section;
            out += std::string("\n[") + section + "]\n";
        }
        if (*i.comment) out += std::string("# ") + i.comment + "\n";
        out += std::string(i.name) + " = " + i.defaultText + "\n";
    }
    return out;
}

std::string configPath(const std::string& fromCommandLine) {
    if (!fromCommandLine.empty()) return fromCommandLine;
    std::string error;
    const auto folders = playerFolders(systemEnvironment, programFolder(), error);
    return folders ? utf8(folders->configFile()) : std::string();
}

bool writeDefaultConfigIfMissing(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder.string() + ": cannot be made: " + ec.message();
        return false;
    }
    // A new file only: should another copy of the game write it at the same moment, one of them wins whole.
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << defaultConfigText();
        out.flush();
        if (!out) {
            error = path + ": cannot be written";
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        std::filesystem::remove(tmp, ec);
        return true;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = path + ": cannot be written: " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

void applyCommandLine(Settings& s, const Options& o) {
    if (o.scale > 0) s.set("scale", std::to_string(o.scale));
    if (o.fullscreen) s.set("fullscreen", "on");
    if (o.speakerGiven) s.set("speaker", o.rawSpeaker ? "raw" : "soft");
    if (!o.focusPause) s.set("focus-pause", "off");
    if (!o.control.empty()) s.set("control", o.control);
}

Settings loadSettings(const Options& o, const NameCheck& names, bool writeIfMissing, std::string& path) {
    Settings s;
    path = configPath(o.configPath);
    std::vector<std::string> warnings;
    if (!path.empty()) {
        std::error_code ec;
        const bool there = std::filesystem::exists(path, ec);
        std::string error;
        // Only the desktop's own file is made; a file named on the command line must be there.
        if (!there && writeIfMissing && o.configPath.empty() && !writeDefaultConfigIfMissing(path, error))
            warnings.push_back(error + "; the defaults hold");
        if (there || std::filesystem::exists(path, ec) || !o.configPath.empty())
            s.read(path, names, warnings);
    }
    for (const std::string& w : warnings) std::fprintf(stderr, "vorlane: %s\n", w.c_str());
    applyCommandLine(s, o);
    return s;
}

const std::vector<std::string>& keySettingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Info& i : table())
            if (i.kind == Kind::Keys) n.push_back(i.name);
        return n;
    }();
    return names;
}

}  // namespace vorlane
