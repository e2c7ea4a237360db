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

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/options.hpp"
#include "hosts/desktop/folders.hpp"

namespace vorlane {

namespace {

using Kind = SettingKind;
using Info = SettingInfo;

}  // namespace

// One row per setting, built on first use and the same object afterwards. Settings keeps its
// values in a vector with the same order, so a row's index is also the index of its value. Rows of
// one section have to stand together, because defaultConfigText and describe write a header
// wherever the section changes. The choices field depends on the kind: for a Number it is one
// extra word accepted besides the range, for a Choice a list split at blanks. A comment of several
// lines carries its own "\n# ", as defaultConfigText puts "# " before the first line only.
const std::vector<SettingInfo>& settingTable() {
    static const std::vector<Info> t{
        {"window", "scale", "auto", Kind::Number, 1, 16, "auto",
         "The window's size in multiples of 320 x 240 (1 to 16), or auto: the largest that fits the screen."},
        {"window", "fullscreen", "off", Kind::Flag, 0, 0, nullptr, "Start in full screen (on or off)."},
        {"window", "focus-pause", "on", Kind::Flag, 0, 0, nullptr,
         "Stand still while the window does not have the focus (on or off)."},
        {"window", "screenshot-scale", "1", Kind::Number, 1, 8, nullptr,
         "Screenshots are the game's own picture (320 x 200, 640 x 200 for the text screen) made this many\n"
         "# times larger (1 to 8)."},
        {"window", "screenshot-aspect", "pixels", Kind::Choice, 0, 0, "pixels 4:3",
         "pixels: screenshots keep the game's square pixels; 4:3: they have the window's shape."},
        {"sound", "sound", "on", Kind::Flag, 0, 0, nullptr,
         "The game's sound at start (on or off). S at the menu switches it as always, and the choice is "
         "kept\n"
         "# here for the next start."},
        {"sound", "speaker", "small", Kind::Choice, 0, 0, "small raw",
         "small: the square wave through a small speaker (no bass below about 120 Hz, no treble above\n"
         "# about 4.8 kHz); raw: the bare square wave. (soft, an earlier name, reads as small.)"},
        {"sound", "volume", "100", Kind::Number, 0, 100, nullptr, "Loudness in percent (0 to 100)."},
        {"sound", "captions", "off", Kind::Flag, 0, 0, nullptr,
         "Show the sounds that tell something (the oxygen warning, a key taken) as words over the picture\n"
         "# while they sound (on or off)."},
        {"play", "control", "auto", Kind::Choice, 0, 0, "auto keyboard joystick",
         "How a new run is steered: keyboard, joystick, or auto (joystick when a game controller is plugged\n"
         "# in at start-up, else keyboard). C at the menu switches it as always, and the choice is kept "
         "here;\n"
         "# a kept joystick with no controller plugged in starts on the keyboard."},
        {"play", "keep-runs", "on", Kind::Flag, 0, 0, nullptr,
         "Record every run into the replays folder among the player's files, keeping the newest 50 and\n"
         "# every run that put a score in the table (on or off)."},
        {"play", "hold-to-walk", "off", Kind::Flag, 0, 0, nullptr,
         "off: the man walks on after an arrow is let go, until another key stops him (the game's own "
         "feel).\n"
         "# on: he stops when the last walking or climbing key is let go."},
        {"keys", "walk-left", "Left", Kind::Keys, 0, 0, nullptr,
         "Keys, several to a line with commas between them, by their names (Left, Space, A, Keypad 4, F9,\n"
         "# PgDn, Enter, Esc, ...); Alt+, Ctrl+ or Shift+ may go before a name. The game's keys: each key "
         "named\n"
         "# types what the PC's own key for it types; the PC's own keys (the arrows, End, PgDn, Space, Esc,\n"
         "# Enter, Backspace) keep their meaning whatever is named here, and are never given to another "
         "key."},
        {"keys", "walk-right", "Right", Kind::Keys},
        {"keys", "climb-up", "Up", Kind::Keys},
        {"keys", "climb-down", "Down", Kind::Keys},
        {"keys", "jump", "Space", Kind::Keys},
        {"keys", "step-left", "End", Kind::Keys},
        {"keys", "step-right", "PgDn", Kind::Keys},
        {"keys", "menu", "Esc", Kind::Keys, 0, 0, nullptr,
         "Leaves play for the menu; at the menu, the game."},
        {"keys", "pause", "Pause, P", Kind::Keys, 0, 0, nullptr,
         "The window's own keys; they never reach the game. A key that types a character (a letter, a "
         "digit,\n"
         "# Space) does what it is bound to only while the man is in play: at the menu, the level prompt "
         "and\n"
         "# the name entry it types as always, so P still plays and names take every letter."},
        {"keys", "fullscreen-toggle", "F11, Alt+Enter, Alt+Keypad Enter", Kind::Keys},
        {"keys", "screenshot", "F12", Kind::Keys},
        {"keys", "rewind", "F9", Kind::Keys, 0, 0, nullptr,
         "Takes play back 5 s of game time, again with each press. A run rewound is a practice run: its\n"
         "# games put no score in the high-score table."},
        {"keys", "settings", "F1", Kind::Keys, 0, 0, nullptr,
         "Opens the settings screen at any moment; the game stands still while it is open."},
        {"gamepad", "dead-zone", "25", Kind::Number, 0, 90, nullptr,
         "How far the stick moves before it counts, in percent of the way (0 to 90)."},
        {"gamepad", "jump-buttons", "a", Kind::Buttons, 0, 0, nullptr,
         "The buttons that jump, several to a line with commas between them: a, b, x, y, leftshoulder,\n"
         "# rightshoulder, start, back, ..."},
        {"board", "address", "", Kind::Text, 0, 0, nullptr,
         "A board that plays submitted runs again and ranks them (https://...), for vorlane --submit FILE.\n"
         "# Nothing is ever sent while it is empty."},
        {"board", "name", "", Kind::Text, 0, 0, nullptr,
         "The name to play under there; the first run sent under it keeps it yours."},
    };
    return t;
}

namespace {

const std::vector<Info>& table() {
    return settingTable();
}

// Compares the exact name, letter case included. An unknown name gives the table's size, so a
// caller has to test the result against that before using it as an index.
std::size_t indexOf(std::string_view name) {
    const auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (name == t[i].name) return i;
    return t.size();
}

// The stream skips runs of blanks, so no word is ever empty and a blank text gives an empty list.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Compares letter for letter. The caller lowers the word first, so the choices in the table have
// to be written in lower case to be found.
bool isWordOf(std::string_view word, const char* words) {
    for (const std::string& w : splitWords(words))
        if (w == word) return true;
    return false;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for a negative value, which
    // a byte above 0x7F is where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text without the blanks at either end.
std::string_view trimmed(std::string_view t) {
    // The result is a view into the caller's text and lives no longer than that text. The CR in
    // the set takes off the end of a CRLF line, and a text of nothing but blanks comes back empty.
    const auto first = t.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = t.find_last_not_of(" \t\r\f\v");
    return t.substr(first, last - first + 1);
}

// A list of keys is written with commas between the names, as some names hold a blank ("Keypad 4").
std::vector<std::string> keyList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <=, so a text that ends in a comma yields one last empty name, which check warns
    // about. "Pause, P" is cut at index 5 into "Pause" and " P", trimmed to "P"; start is then 9,
    // past the size of 8, and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();  // no keys at all
    return out;
}

// A word from the file as a warning quotes it: cut short when it is long.
std::string shown(std::string_view text) {
    return text.size() <= 60 ? std::string(text) : std::string(text.substr(0, 60)) + "...";
}

// A list of buttons: commas between the names, as between keys, though blanks are still read.
std::vector<std::string> buttonList(std::string_view text) {
    // With the commas turned into blanks, "a,,b" gives two words and no empty one, so the warning
    // about an empty name in check can only arise for keys.
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    return splitWords(spaced);
}

// " (did you mean 'X'?)" when a word is a slip for one of `words`, else nothing.
std::string didYouMean(std::string_view word, const std::vector<std::string>& words, const char* quote = "'",
                       const char* unquote = "'") {
    // The two quote marks are separate so that a section can be offered as [play] while settings
    // and keys are offered in plain quotes.
    const std::string close = closestWord(word, words);
    return close.empty() ? std::string() : std::string(" (did you mean ") + quote + close + unquote + "?)";
}

std::vector<std::string> settingNames() {
    std::vector<std::string> n;
    for (const Info& i : table()) n.push_back(i.name);
    return n;
}

// Each section once, in table order, by a search of the names gathered so far.
std::vector<std::string> sectionNames() {
    std::vector<std::string> n;
    for (const Info& i : table())
        if (std::find(n.begin(), n.end(), i.section) == n.end()) n.push_back(i.section);
    return n;
}

// The value checked against its setting's kind: the text to keep, or nothing (the default holds). Every
// problem goes to `warn`, starting with `where`; in a list a bad name drops only itself.
std::optional<std::string> check(const Info& info, const std::string& raw, const NameCheck& names,
                                 const std::string& where, const std::function<void(std::string)>& warn) {
    // What is returned is the normal form that the rest of the class relies on: flags as "on" or
    // "off", numbers without leading zeros, choices in lower case, lists joined by ", ". The
    // readers flag, number and words do no checking of their own.
    const std::string& v = raw;
    const std::string defaultHolds = std::string("; the default ") + info.defaultText + " holds";
    switch (info.kind) {
        case Kind::Flag: {
            const std::string l = lower(v);
            if (l == "on" || l == "yes" || l == "true" || l == "1") return "on";
            if (l == "off" || l == "no" || l == "false" || l == "0") return "off";
            warn(where + info.name + " takes on or off, not '" + shown(v) + "'" + defaultHolds);
            return std::nullopt;
        }
        case Kind::Number: {
            // For scale this lets "auto" through in any letter case, kept as the word itself.
            // Settings::number then finds no digits in it and gives 0.
            if (info.choices && lower(v) == info.choices) return std::string(info.choices);
            int n = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The pointer has to reach the end of the text, so "12px" is refused although it
            // starts with a number. A number too large for int sets ec and is refused as well.
            // Writing n out again turns "08" into "8".
            if (ec == std::errc() && p == v.data() + v.size() && !v.empty() && n >= info.low &&
                n <= info.high)
                return std::to_string(n);
            warn(where + info.name + " takes a whole number from " + std::to_string(info.low) + " to " +
                 std::to_string(info.high) +
                 (info.choices ? std::string(" or ") + info.choices : std::string()) + ", not '" + shown(v) +
                 "'" + defaultHolds);
            return std::nullopt;
        }
        case Kind::Choice:
            if (isWordOf(lower(v), info.choices)) return lower(v);
            // Tested after the listed choices have failed, so the old word is accepted without
            // being offered in the warning's list of choices.
            if (std::string_view(info.name) == "speaker" && lower(v) == "soft")
                return "small";  // its old name
            warn(where + info.name + " takes one of " + std::string(info.choices) + ", not '" + shown(v) +
                 "'" + didYouMean(lower(v), splitWords(info.choices)) + defaultHolds);
            return std::nullopt;
        case Kind::Text:
            // The text is kept exactly as written, letter case included; the limit counts bytes.
            if (v.size() <= 256) return v;
            warn(where + info.name + " is longer than 256 characters" + defaultHolds);
            return std::nullopt;
        case Kind::Keys:
        case Kind::Buttons: {
            const bool keys = info.kind == Kind::Keys;
            const auto& known = keys ? names.key : names.button;
            // A line of a settings file names a few keys; one that names more is not one a player wrote, and
            // only its first names are looked at (the rest said in one warning), so no line costs much.
            constexpr std::size_t mostNames = 16;
            std::vector<std::string> kept;
            std::string joined;
            // These two flags tell an empty line from a spoilt one: any is set once a name has
            // been looked at, dropped once one has been refused.
            bool any = false, dropped = false;
            const std::vector<std::string> words = keys ? keyList(v) : buttonList(v);
            for (std::size_t k = 0; k < words.size(); ++k) {
                const std::string& word = words[k];
                // The count includes names that were refused. With 20 names, those at k 0 to 15
                // are looked at, and at k 16 the warning says that 4 are left out.
                if (k == mostNames) {
                    warn(where + info.name + " names more than " + std::to_string(mostNames) + " " +
                         (keys ? "keys" : "buttons") + "; the " + std::to_string(words.size() - k) +
                         " after them are left out");
                    break;
                }
                any = true;
                std::optional<std::string> name = keys ? word : lower(word);
                if (word.empty()) {
                    warn(where + info.name +
                         " has an empty key name (names go between commas); it is left out");
                    dropped = true;
                    continue;
                }
                // The checker may answer with its own form of the name, and that form is what is
                // kept. Without a checker the word stands as written, lowered for a button.
                if (known) name = known(word);
                if (!name) {
                    warn(where + info.name + " '" + shown(word) + "' is not a " +
                         (keys ? "key name" : "gamepad button") +
                         didYouMean(word, keys ? names.keyWords : names.buttonWords) + "; it is left out");
                    dropped = true;
                    continue;
                }
                // A name given twice counts once.
                if (std::find(kept.begin(), kept.end(), *name) != kept.end()) continue;
                kept.push_back(*name);
                // The same separator that keyList and buttonList split at, so Settings::words gets
                // back the names kept here.
                joined += (joined.empty() ? "" : ", ") + *name;
            }
            // An empty value has no words, so it passes this test and returns an empty list: the
            // setting then has no key at all, by choice. "Foo, Bar" with both names refused falls
            // back to the default, while "Foo, A" with only the first refused keeps "A".
            if (any && dropped && joined.empty()) {
                warn(where + info.name + " has no " + (keys ? "key" : "button") + " left" + defaultHolds);
                return std::nullopt;
            }
            return joined;
        }
    }
    return std::nullopt;
}

// One line of the settings file, as the reader takes it.
struct IniLine {
    // The type says which texts are filled: section for Section, name and value for Setting, none
    // for the others. BadSection is a line that opens with '[' and has no ']'.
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
        // Whatever follows the first ']' is ignored, so a comment may stand after a section
        // header.
        const auto close = t.find(']');
        l.type = close == std::string_view::npos ? IniLine::Type::BadSection : IniLine::Type::Section;
        if (close != std::string_view::npos) l.section = std::string(t.substr(1, close - 1));
        return l;
    }
    // The first of the two signs splits the line, so a later ':' or '=' stays in the value, as in
    // an address written after "address =".
    const auto split = t.find_first_of("=:");
    if (split == std::string_view::npos) {
        l.type = IniLine::Type::Bad;
        return l;
    }
    std::string_view value = t.substr(split + 1);
    // Starts at 1 because a ';' counts only with a blank before it. In "jump = Space ; leap" the
    // value is cut at the ';' and trimmed to "Space", whereas "jump =;" has the value ";".
    // editedConfigText follows the same rule when it looks for the end of a value.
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
    // One value per table row in the same order, which lets an index from indexOf serve both. The
    // 0 is the line number, which has a meaning only for a value from the file.
    for (const Info& i : table()) values_.push_back({i.defaultText, SettingSource::Default, 0});
}

// The reference shows the live slot: a later set or read of the same setting changes what it
// refers to.
const SettingValue& Settings::value(std::string_view name) const {
    const std::size_t i = indexOf(name);
    if (i >= values_.size()) std::abort();  // a name the code itself got wrong
    return values_[i];
}

bool Settings::flag(std::string_view name) const {
    // One comparison is enough because check has already turned yes, true and 1 into "on". Whoever
    // calls set directly has to use the same word.
    return value(name).text == "on";
}

int Settings::number(std::string_view name) const {
    // from_chars leaves n alone when the text does not start with a number, so a word such as
    // "auto" reads as 0, which lies outside the range of scale.
    int n = 0;
    const std::string& t = value(name).text;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

std::vector<std::string> Settings::words(std::string_view name) const {
    // The name has to be one from the table, as its row decides how the text is split: at commas
    // alone for keys, so that "Keypad 4" stays whole, and at blanks too for buttons.
    if (table()[indexOf(name)].kind == Kind::Keys) return keyList(value(name).text);
    return buttonList(value(name).text);
}

void Settings::set(std::string_view name, std::string text, SettingSource source) {
    // Unlike value, an unknown name is ignored here. The text is stored without going through
    // check, so the caller has to pass it in the form check would give.
    const std::size_t i = indexOf(name);
    if (i >= values_.size()) return;
    values_[i] = {std::move(text), source, 0};
}

namespace {

// Reads at most `most` bytes of the settings file into `text`, taking only a regular file: opened without
// waiting (a FIFO with no writer would otherwise hold the game up before its window opens) and looked at
// before anything is read. False with `why` for anything else.
bool readSettingsFile(const std::string& path, std::size_t most, std::string& text, bool& cut,
                      std::string& why) {
    std::error_code ec;
    // Looks at the name itself without following a link. The open below fails in the same way for
    // a missing file and for a link to a missing file, and this is what tells the two apart in the
    // warning.
    const auto link = std::filesystem::symlink_status(path, ec);
#ifdef _WIN32
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        why = std::filesystem::is_directory(status) ? "is a folder, not a settings file"
                                                    : "is not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // Copied at once, since building the string may itself change errno.
        const int error = errno;
        why = std::string("cannot be read: ") + std::strerror(error);
        return false;
    }
#else
    // The open follows a link, so a link to a regular file is read as usual. O_CLOEXEC keeps the
    // descriptor out of programs started later, and O_NOCTTY keeps a terminal device from becoming
    // the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            why = "is a symbolic link that leads round in a loop";
        else if (error == ENOENT && std::filesystem::is_symlink(link))
            why = "is a symbolic link to nothing";
        else
            why = std::string("cannot be read: ") + std::strerror(error);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor and not the path, so what is checked is what will be read,
    // even if the name is given to something else meanwhile. If fstat fails, st is still all zero
    // and the reason ends up as "is not a regular file".
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode)    ? "is a folder, not a settings file"
              : S_ISFIFO(st.st_mode) ? "is a FIFO, not a settings file"
                                     : "is not a regular file";
        ::close(fd);
        return false;
    }
    // A regular file never blocks; the flag only kept the open from waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor and fclose closes it too; only when fdopen fails
    // does it have to be closed by hand.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        why = "cannot be read";
        return false;
    }
#endif
    char piece[4096];
    // Reading goes on while the size is still equal to the limit, which is how a file of exactly
    // that size (the next read gives 0) is told from a longer one. The text can therefore
    // overshoot by up to one piece before it is cut back. Pieces are appended, so the caller
    // passes an empty string.
    for (std::size_t n; text.size() <= most && (n = std::fread(piece, 1, sizeof piece, file)) > 0;)
        text.append(piece, n);
    std::fclose(file);
    cut = text.size() > most;
    if (cut) text.resize(most);
    return true;
}

}  // namespace

void Settings::read(const std::string& path, const NameCheck& names, std::vector<std::string>& warnings) {
    // A file of junk would otherwise be a warning for each of its lines: the first few name what is wrong,
    // the rest are counted in one line.
    constexpr std::size_t mostWarnings = 20;
    // The limit counts the warnings already in the caller's list as well as those added here. The
    // closing line that gives the number left out, and the warnings of checkBindings, are added
    // directly and are not held back by it.
    std::size_t unlisted = 0;
    auto warn = [&](const std::string& w) {
        if (warnings.size() < mostWarnings)
            warnings.push_back(printable(w));
        else
            ++unlisted;
    };
    // A settings file is a few kilobytes; anything past a megabyte is not one and is not read on.
    constexpr std::size_t most = 1 << 20;
    std::string text, why;
    bool cut = false;
    // On failure nothing in values_ has been touched yet, so the settings stay as they were before
    // the call.
    if (!readSettingsFile(path, most, text, cut, why)) {
        warn(path + ": " + why + "; the defaults hold");
        return;
    }
    if (cut) warn(path + ": is over 1 MB, more than a settings file holds; only its first 1 MB is read");
    // Left in place, these three bytes would stand before the '[' of a first line such as
    // "[window]", and that line would not be seen as a section header.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark some editors write

    // Empty means that no section limits what follows: before the first header and below an
    // unknown one, a setting is accepted whichever section it belongs to.
    std::string section;
    int line = 0;
    for (std::size_t at = 0; at < text.size();) {
        // On a last line without a newline find gives npos, and min turns that into the end of the
        // text. The next start then lies past the end and the loop stops; a newline at the very
        // end does not count as one more line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const IniLine l = parseIniLine(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line;
        const std::string where = path + ":" + std::to_string(line) + ": ";
        switch (l.type) {
            case IniLine::Type::Nothing:
                continue;
            case IniLine::Type::Section: {
                const auto known = sectionNames();
                if (std::find(known.begin(), known.end(), l.section) != known.end()) {
                    section = l.section;
                } else {
                    // The settings below it are read as if each were in its own section.
                    warn(where + "[" + shown(l.section) + "] is not a section" +
                         didYouMean(l.section, known, "[", "]") +
                         "; the settings below it are read where they belong");
                    section.clear();
                }
                continue;
            }
            case IniLine::Type::Bad:
                warn(where + "not a setting (NAME = VALUE); it is left out");
                continue;
            case IniLine::Type::BadSection:
                warn(where + "not a section ([NAME]); the settings below it stay in [" +
                     (section.empty() ? std::string("the one they name") : section) + "]");
                continue;
            case IniLine::Type::Setting:
                break;
        }
        const std::size_t i = indexOf(l.name);
        if (i >= table().size()) {
            warn(where + "'" + shown(l.name) + "' is not a setting" + didYouMean(l.name, settingNames()) +
                 "; it is left out");
            continue;
        }
        const Info& info = table()[i];
        // A known but wrong section drops the line, while an unknown one has cleared the section
        // and lets the line through.
        if (!section.empty() && section != info.section) {
            warn(where + "'" + l.name + "' belongs in [" + info.section + "], not [" + section +
                 "]; it is left out");
            continue;
        }
        // The last line for a setting decides, even when its value is refused: a good value from
        // an earlier line is then replaced by the default. With "volume = 50" followed by "volume
        // = loud", the volume is back at 100.
        if (const auto checked = check(info, l.value, names, where, warn))
            values_[i] = {*checked, SettingSource::File, line};
        else
            values_[i] = {info.defaultText, SettingSource::Default, 0};
    }
    if (unlisted > 0)
        warnings.push_back(path + ": " + std::to_string(unlisted) +
                           " more problems like these are not listed");
    // Run after the last line, because whether two settings share a key depends on the values that
    // hold in the end, not on those met along the way.
    checkBindings(names, path, warnings);
}

void Settings::checkBindings(const NameCheck&, const std::string& path, std::vector<std::string>& warnings) {
    // The PC's own keys and what each means; Enter and Backspace belong to the game's prompts.
    struct Own {
        const char* key;
        const char* setting;  // the setting that may name it, or none
    };
    // Names are compared whole, so "Alt+Enter" in the default of fullscreen-toggle is not the bare
    // Enter listed here.
    static constexpr Own own[] = {{"Left", "walk-left"},  {"Right", "walk-right"}, {"Up", "climb-up"},
                                  {"Down", "climb-down"}, {"Space", "jump"},       {"End", "step-left"},
                                  {"PgDn", "step-right"}, {"Esc", "menu"},         {"Enter", nullptr},
                                  {"Backspace", nullptr}};
    auto where = [&](const SettingValue& v) {
        return v.source == SettingSource::File ? path + ":" + std::to_string(v.line) + ": " : path + ": ";
    };
    const auto& t = table();
    // First the PC's own keys: a setting that gives one away keeps its default.
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Defaults are passed over: in the table each of these keys stands only with the setting
        // that owns it.
        if (t[i].kind != Kind::Keys || values_[i].source == SettingSource::Default) continue;
        // keyList gives a list of its own, so the value can be replaced inside the loop. The whole
        // line is given up, not just the one key: "jump = J, Left" goes back to Space and J is
        // lost with it. "walk-left = A, Left" stands, as Left belongs to that setting.
        for (const std::string& k : keyList(values_[i].text)) {
            const Own* o = std::find_if(std::begin(own), std::end(own),
                                        [&](const Own& x) { return lower(k) == lower(x.key); });
            if (o == std::end(own) || (o->setting && std::string_view(o->setting) == t[i].name)) continue;
            warnings.push_back(printable(
                where(values_[i]) + t[i].name + " names " + k + ", the PC's own key " +
                (o->setting ? std::string("for ") + o->setting : std::string("for the game's prompts")) +
                ", which is never taken from the game; the default " + t[i].defaultText + " holds"));
            values_[i] = {t[i].defaultText, SettingSource::Default, 0};
            break;
        }
    }
    // Then every key named twice: it stays with one setting and is taken from the other.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Kind::Keys) continue;
        // Each pair is looked at once, with i earlier in the table than j. The keys of j are read
        // afresh for each key of i, so a key already taken away does not clash again.
        for (std::size_t j = i + 1; j < t.size(); ++j) {
            if (t[j].kind != Kind::Keys) continue;
            for (const std::string& k : keyList(values_[i].text)) {
                auto inJ = keyList(values_[j].text);
                if (std::none_of(inJ.begin(), inJ.end(),
                                 [&](const std::string& x) { return lower(x) == lower(k); }))
                    continue;
                // The file's choice wins over a default; between two of the file's, the first setting keeps
                // it.
                const bool jKeeps = values_[j].source != SettingSource::Default &&
                                    values_[i].source == SettingSource::Default;
                // With "rewind = P" in the file and pause at its default "Pause, P", i is pause
                // and j is rewind: jKeeps is true, rewind keeps P and pause is left with "Pause".
                // If both came from the file, pause would keep P, and rewind would be left without
                // a key.
                const std::size_t keeper = jKeeps ? j : i, loser = jKeeps ? i : j;
                // The line the warning points at: the later setting's if it was given, else the
                // earlier one's. When a default loses, this is the line that took its key.
                const SettingValue& said =
                    values_[j].source != SettingSource::Default ? values_[j] : values_[i];
                warnings.push_back(printable(where(said) + k + " is named by both " + t[i].name + " and " +
                                             t[j].name + "; " + t[keeper].name + " keeps it"));
                std::string rest;
                for (const std::string& x : keyList(values_[loser].text))
                    if (lower(x) != lower(k)) rest += (rest.empty() ? "" : ", ") + x;
                values_[loser].text = rest;
                // What is left is no longer the default text, so it is marked as coming from the
                // file, with the line that caused the change; describe then points there.
                if (values_[loser].source == SettingSource::Default)
                    values_[loser] = {rest, SettingSource::File, said.line};
            }
        }
    }
}

std::string Settings::describe(const std::string& path) const {
    std::string out;
    const char* section = "";
    const auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Compares the characters, not the pointers, so equal section names match wherever their
        // literals are stored. The empty start makes the first row write its header.
        if (std::string_view(section) != t[i].section) {
            section = t[i].section;
            out += std::string(out.empty() ? "" : "\n") + "[" + section + "]\n";
        }
        const SettingValue& v = values_[i];
        std::string line = std::string(t[i].name) + " = " + v.text;
        // Pads short lines so that the comments line up. The test matters because resize would cut
        // a longer line: fullscreen-toggle with its default takes 52 characters and is left as it
        // is.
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

// Every setting is written out, even at its default. Read back, such a line counts as the file's
// choice and not as a default, which matters when checkBindings decides which setting keeps a key.
std::string defaultConfigText() {
    std::string out =
        "# vorlane's settings. The game wrote this file once, with every setting at its default; it never\n"
        "# writes it whole again, so edit it freely: the settings screen (F1 in the window) and the menu's "
        "S\n"
        "# and C change only the line of the setting they change. The command line wins over it\n"
        "# (vorlane --print-config shows the settings in force and where each came from). A line that is\n"
        "# wrong is named in a warning and its setting keeps its default.\n";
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

// Fills the distance table row by row and keeps three rows: row holds the distances for the
// letters of the word done so far, before the row above it, and next the one being worked out. On
// equal distances the earlier candidate wins, as only a smaller one replaces it.
std::string closestWord(std::string_view word, const std::vector<std::string>& words) {
    // The edit distance (two letters swapped count as one slip), letter case aside; a slip is at most a third
    // of the word's letters (one for a short word), and never the word itself.
    const std::string w = lower(std::string(word));
    std::string best;
    if (w.size() < 3 || w.size() > 64) return best;  // a letter or two is no slip for another, nor a page
    // One more than the largest slip allowed, since a candidate has to be strictly below it. A
    // word of 5 letters gives 2, so one slip passes; 9 letters give 4, so three pass. "volmue" has
    // a limit of 3 and is 1 away from "volume", by the swap of m and u.
    std::size_t bestDistance = std::max<std::size_t>(1, w.size() / 3) + 1;
    std::vector<std::size_t> before, row, next;
    for (const std::string& candidate : words) {
        const std::string c = lower(candidate);
        if (c == w || c.empty()) continue;
        before.assign(c.size() + 1, 0);
        row.resize(c.size() + 1);
        next.resize(c.size() + 1);
        for (std::size_t j = 0; j <= c.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= w.size(); ++i) {
            next[0] = i;
            for (std::size_t j = 1; j <= c.size(); ++j) {
                // The three ways to get here: drop a letter of the word, add one of the candidate,
                // or replace one by the other, which costs nothing when they are equal.
                next[j] =
                    std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (w[i - 1] == c[j - 1] ? 0 : 1)});
                // The last two letters of each are the same pair the other way round, so both are
                // settled for one slip on top of the distance two rows up and two columns back.
                if (i > 1 && j > 1 && w[i - 1] == c[j - 2] && w[i - 2] == c[j - 1])
                    next[j] = std::min(next[j], before[j - 2] + 1);
            }
            // After the two swaps before is the former row, row is the one just filled, and next
            // holds the oldest one, to be overwritten. Nothing is copied.
            std::swap(before, row);
            std::swap(row, next);
        }
        if (row[c.size()] < bestDistance) {
            bestDistance = row[c.size()];
            best = candidate;
        }
    }
    return best;
}

std::string printable(std::string_view text) {
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    // Writes the byte as two hex digits: 0x1B becomes \x1B, with b >> 4 giving the 1 and b & 15
    // giving the B.
    auto escape = [&](unsigned char b) { out += std::string("\\x") + hex[b >> 4] + hex[b & 15]; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Newlines and tabs are escaped too, so a warning stays on one line whatever the file
        // holds. Other bytes from 0x80 up pass through, which keeps names in UTF-8 readable. A
        // backslash is not escaped, so a text that has been through here once comes out the same a
        // second time.
        if (b < 0x20 || b == 0x7F) {
            escape(b);
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The control characters from U+0080 to U+009F, which some terminals obey.
            escape(b);
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works on the text alone and touches no file. It replaces the value where the setting already has
// a line, else adds a line to its section, else adds the section at the end; the remaining lines
// stay as they are.
std::string editedConfigText(std::string_view fileText, std::string_view section, std::string_view name,
                             std::string_view text) {
    std::string out(fileText);
    // The line in force is the last that sets the name where it belongs; its value is replaced, keeping what
    // stands before it and an end-of-line comment after it.
    std::string current;
    // Both are offsets into out. sectionEnd is the end of the last header or setting in the wanted
    // section, so a new line goes right after it and before any comments or blank lines that
    // follow.
    std::size_t lastLine = std::string::npos, sectionEnd = std::string::npos;
    bool inSection = false;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string_view raw = std::string_view(out).substr(at, end - at);
        const IniLine l = parseIniLine(raw);
        if (l.type == IniLine::Type::Section) {
            current = l.section;
            inSection = current == section;
        } else if (l.type == IniLine::Type::Setting) {
            // A line above the first header counts whatever its section, as it does in
            // Settings::read.
            if (l.name == name && (current.empty() || current == section)) lastLine = at;
            if (inSection) sectionEnd = end;
        }
        if (l.type == IniLine::Type::Section && inSection) sectionEnd = end;
        at = end + 1;
    }
    const std::string eol = out.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (lastLine != std::string::npos) {
        const std::size_t end = std::min(out.find('\n', lastLine), out.size());
        std::string_view raw = std::string_view(out).substr(lastLine, end - lastLine);
        // Surely found, as parseIniLine took this line for a setting, and it is the same sign that
        // was used there.
        const std::size_t split = raw.find_first_of("=:");
        std::size_t valueStart = raw.find_first_not_of(" \t", split + 1);
        if (valueStart == std::string_view::npos) valueStart = raw.size();
        // The value ends where an end-of-line comment (after a blank) or the line's CR begins.
        std::size_t valueEnd = raw.size();
        if (valueEnd > valueStart && raw[valueEnd - 1] == '\r') --valueEnd;
        for (std::size_t i = valueStart; i < valueEnd; ++i)
            if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                valueEnd = i;
                break;
            }
        while (valueEnd > valueStart && (raw[valueEnd - 1] == ' ' || raw[valueEnd - 1] == '\t')) --valueEnd;
        std::string line(raw.substr(0, valueStart));
        // "jump =Space" has no blank after the sign, so one is added and the line becomes "jump =
        // J".
        if (line.empty() || (line.back() != ' ' && line.back() != '\t')) line += ' ';
        std::string_view rest = raw.substr(valueEnd);
        // With no value to write, the blanks before the comment go, as the one after the sign
        // already marks the ';' as a comment: "jump = Space  ; hop" becomes "jump = ; hop".
        if (text.empty())
            while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
        line += std::string(text);
        // Needed when the old value was empty. "jump = ; hop" given J becomes "jump = J ; hop";
        // without the blank, "J; hop" would be read as the value.
        if (!rest.empty() && rest[0] == ';' && !text.empty()) line += ' ';
        line += std::string(rest);
        out.replace(lastLine, end - lastLine, line);
        return out;
    }
    const std::string added = std::string(name) + " = " + std::string(text);
    if (sectionEnd != std::string::npos) {
        out.insert(sectionEnd, eol + added);
        return out;
    }
    // Ends an unfinished last line first, so that the new header does not run on from it.
    if (!out.empty() && out.back() != '\n') out += eol;
    out += eol + "[" + std::string(section) + "]" + eol + added + eol;
    return out;
}

bool editConfigFile(const std::string& path, std::string_view name, std::string_view text,
                    std::string& error) {
    const std::size_t i = indexOf(name);
    if (path.empty() || i >= table().size()) {
        error = "no settings file to keep it in";
        return false;
    }
    std::error_code ec;
    // A link to the file is written through: the file it leads to is edited.
    std::filesystem::path target = path;
    // The rename at the end would replace a link with a plain file, so the link is resolved first.
    // One that leads nowhere makes canonical fail and is reported instead of being replaced.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
        const auto resolved = std::filesystem::canonical(target, ec);
        if (ec) {
            error = path + ": cannot be written: " + ec.message();
            return false;
        }
        target = resolved;
    }
    std::string before, why;
    bool cut = false;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        // A file that was cut is refused: writing back only the part that was read would lose the
        // rest of it.
        if (!readSettingsFile(target.string(), 1 << 20, before, cut, why) || cut) {
            error = path + ": " + (cut ? std::string("is over 1 MB; it is left as it is") : why);
            return false;
        }
    } else {
        // With no file yet, the edit is made on the full default text, so the new file holds all
        // the settings and their comments. If the folder cannot be made, the write below fails and
        // reports it.
        before = defaultConfigText();
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    const std::string after = editedConfigText(before, table()[i].section, name, text);
    // Written beside the target, so that the rename stays within one folder. Until then the old
    // file is untouched, and a failed write costs only the temporary one.
    const std::string tmp = target.string() + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << after;
        // Flushed before the test, because an error such as a full disk may show only when the
        // buffer is written out. The block closes the file before it is renamed.
        out.flush();
        if (!out) {
            error = path + ": cannot be written";
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        error = path + ": cannot be written: " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

std::string configPath(const std::string& fromCommandLine) {
    // A path from the command line is used as given. An empty result means that there is no
    // settings file: loadSettings then reads none, and editConfigFile refuses to write.
    if (!fromCommandLine.empty()) return fromCommandLine;
    std::string error;
    const auto folders = playerFolders(systemEnvironment, programFolder(), error);
    return folders ? utf8(folders->configFile()) : std::string();
}

bool writeDefaultConfigIfMissing(const std::string& path, std::string& error) {
    std::error_code ec;
    // The status is that of the name itself, so a link to a missing file also counts as there and
    // is not written over. True means that nothing stands in the way, not that a file was written.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    // A bare file name has an empty parent path, and there is no folder to make.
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
    // Looks again just before the rename, so that a file that has appeared since the first look is
    // kept and the new one is thrown away.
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

// Has to run after Settings::read, as the later value wins. An option that was not given leaves
// the setting alone; speakerGiven exists because rawSpeaker being false does not tell "small" from
// nothing said. Fullscreen can only be switched on from here, and focus-pause only off.
void applyCommandLine(Settings& s, const Options& o) {
    if (o.scale > 0) s.set("scale", std::to_string(o.scale));
    if (o.fullscreen) s.set("fullscreen", "on");
    if (o.speakerGiven) s.set("speaker", o.rawSpeaker ? "raw" : "small");
    if (!o.focusPause) s.set("focus-pause", "off");
    if (!o.control.empty()) s.set("control", o.control);
}

// Hands the path back through the parameter as well, empty when there is no settings file.
// Problems with the file are printed to stderr and do not stop the start: settings without a good
// value keep their defaults.
Settings loadSettings(const Options& o, const NameCheck& names, bool writeIfMissing, std::string& path) {
    Settings s;
    path = configPath(o.configPath);
    std::vector<std::string> warnings;
    if (!path.empty()) {
        std::error_code ec;
        // Anything at the name counts as there, a dangling link too: it is read, and warned about.
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
        std::string error;
        // Only the desktop's own file is made; a file named on the command line must be there.
        if (!there && writeIfMissing && o.configPath.empty() && !writeDefaultConfigIfMissing(path, error))
            warnings.push_back(error + "; the defaults hold");
        // Looks a second time because the file may have just been written. A missing file is
        // passed over in silence unless the command line named it; then read is called anyway, so
        // that its failure becomes a warning.
        if (there || std::filesystem::exists(std::filesystem::symlink_status(path, ec)) ||
            !o.configPath.empty())
            s.read(path, names, warnings);
        s.filePath = path;
    }
    for (const std::string& w : warnings) std::fprintf(stderr, "vorlane: %s\n", printable(w).c_str());
    applyCommandLine(s, o);
    return s;
}

const std::vector<std::string>& keySettingNames() {
    // Gathered once from the table, in its order, so a new row of kind Keys appears here without
    // further work.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Info& i : table())
            if (i.kind == Kind::Keys) n.push_back(i.name);
        return n;
    }();
    return names;
}

}  // namespace vorlane
