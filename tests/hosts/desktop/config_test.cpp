// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the one the game writes reads back clean, bad lines are named and fall back to their
// defaults, the file is written once and never again, and the command line wins over it.
#include "hosts/desktop/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace vorlane {
namespace {

// Checks the settings reader and writer against real files, looking at values, their sources and
// the exact warnings. A test that needs a file makes a TempDir, puts a file in it, calls read with
// a list that gathers the warnings, and then asks the Settings for what it holds. The folder goes
// away with the TempDir at the end of the test. Its name comes from the process id, so test
// processes running side by side keep apart, but two TempDirs alive at once in one process would
// share a folder. The test of the config folder works through environment variables instead.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorlane-config-" + std::to_string(getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // Binary mode keeps the \r\n ends and a missing last newline exactly as the test spells
        // them. The unnamed stream closes at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// A few names of each, each kept in its own spelling (as the window keeps PgDn for "PageDown").
std::optional<std::string> known(std::string_view word, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (w.size() == word.size() && std::equal(w.begin(), w.end(), word.begin(), [](char a, char b) {
                return std::tolower(a) == std::tolower(b);
            }))
            return w;
    if (word == "PageDown" || word == "pagedown") return "PgDn";
    return std::nullopt;
}
const std::vector<std::string> keyWords{"Left",     "Right", "Up",    "Down", "End", "A",  "W", "Q",
                                        "Keypad 4", "PgDn",  "Space", "Esc",  "F1",  "F9", "P", "Pause"};
const std::vector<std::string> buttonWords{"a", "b", "x"};
const NameCheck names{[](std::string_view k) { return known(k, keyWords); },
                      [](std::string_view b) { return known(b, buttonWords); }, keyWords, buttonWords};

TEST(Config, TheWrittenFileHoldsEverySettingAndReadsBackClean) {
    TempDir dir;
    const std::string path = (dir.path / "sub" / "vorlane.ini").string();
    std::string error;
    ASSERT_TRUE(writeDefaultConfigIfMissing(path, error)) << error;
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, NameCheck{}, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const Settings defaults;
    ASSERT_FALSE(settingTable().empty());
    for (const SettingInfo& info : settingTable()) {
        EXPECT_EQ(s.value(info.name).source, SettingSource::File) << info.name << " is missing from the file";
        EXPECT_EQ(s.text(info.name), defaults.text(info.name)) << info.name;
        EXPECT_EQ(defaults.text(info.name), info.defaultText) << info.name;
    }
    EXPECT_EQ(s.text("control"), "auto");
    EXPECT_FALSE(s.flag("hold-to-walk"));
    EXPECT_EQ(s.words("fullscreen-toggle"),
              (std::vector<std::string>{"F11", "Alt+Enter", "Alt+Keypad Enter"}));
}

// The page's settings panel offers the game's keys with the window's defaults: each key action in
// web/settings.js names a setting of the table and gives it the table's default keys.
TEST(Config, ThePagesDefaultKeysAreTheTables) {
    std::ifstream in(std::filesystem::path(VORLANE_SOURCE_DIR) / "web/settings.js");
    std::stringstream text;
    text << in.rdbuf();
    const std::string js = text.str();
    const std::size_t from = js.find("const keyActions = [");
    ASSERT_NE(from, std::string::npos);
    const std::string actions = js.substr(from, js.find("];", from) - from);
    const std::regex action(R"re(\["([a-z-]+)", "[^"]*", "([^"]*)"\])re");
    int found = 0;
    for (std::sregex_iterator m(actions.begin(), actions.end(), action), end; m != end; ++m, ++found) {
        const std::string name = (*m)[1];
        const auto info = std::find_if(settingTable().begin(), settingTable().end(),
                                       [&](const SettingInfo& i) { return name == i.name; });
        ASSERT_NE(info, settingTable().end()) << name << " is no setting";
        EXPECT_EQ(info->kind, SettingKind::Keys) << name;
        EXPECT_EQ((*m)[2].str(), info->defaultText) << name;
    }
    EXPECT_GE(found, 9);
}

TEST(Config, EachBadLineIsOneWarningAndItsSettingKeepsItsDefault) {
    TempDir dir;
    const std::string path = dir.write("bad.ini",
                                       "[window]\n"                       // 1
                                       "scale = 3\n"                      // 2
                                       "fullscreen = maybe\n"             // 3
                                       "colour = green\n"                 // 4
                                       "this line is nonsense\n"          // 5
                                       "[sound]\n"                        // 6
                                       "volume = 140\n"                   // 7
                                       "speaker = raw\n"                  // 8
                                       "control = keyboard\n"             // 9: in the wrong section
                                       "[keys]\n"                         // 10
                                       "walk-left = Left, Keypad 4, A\n"  // 11
                                       "jump = W, Nokey\n"                // 12
                                       "menu = Q,\n"                      // 13
                                       "[gamepad]\n"                      // 14
                                       "jump-buttons = a b\n"             // 15
                                       "dead-zone = 30\n"                 // 16
                                       "jump-buttons = a z\n"             // 17
                                       "hold-to-walk = on");              // 18: no newline at the end
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, names, warnings);
    std::ostringstream all;
    for (const std::string& w : warnings) all << w << "\n";
    const std::string p = path + ":";
    EXPECT_EQ(all.str(),
              p + "3: fullscreen takes on or off, not 'maybe'; the default off holds\n" + p +
                  "4: 'colour' is not a setting; it is left out\n" + p +
                  "5: not a setting (NAME = VALUE); it is left out\n" + p +
                  "7: volume takes a whole number from 0 to 100, not '140'; the default 100 holds\n" + p +
                  "9: 'control' belongs in [play], not [sound]; it is left out\n" + p +
                  "12: jump 'Nokey' is not a key name; it is left out\n" + p +
                  "13: menu has an empty key name (names go between commas); it is left out\n" + p +
                  "17: jump-buttons 'z' is not a gamepad button; it is left out\n" + p +
                  "18: 'hold-to-walk' belongs in [play], not [gamepad]; it is left out\n");
    EXPECT_EQ(s.number("scale"), 3);
    EXPECT_FALSE(s.flag("fullscreen"));
    EXPECT_EQ(s.text("speaker"), "raw");
    EXPECT_EQ(s.value("speaker").line, 8);
    EXPECT_EQ(s.text("control"), "auto");
    EXPECT_EQ(s.words("walk-left"), (std::vector<std::string>{"Left", "Keypad 4", "A"}));
    EXPECT_EQ(s.text("jump"), "W") << "a bad name drops only itself";
    EXPECT_EQ(s.text("menu"), "Q");
    EXPECT_EQ(s.number("dead-zone"), 30);
    EXPECT_EQ(s.text("jump-buttons"), "a") << "the later line's good name is kept, its bad one dropped";

    std::vector<std::string> none;
    Settings missing;
    missing.read((dir.path / "none.ini").string(), names, none);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("none.ini: cannot be read"), std::string::npos) << none[0];
}

TEST(Config, ReadsTheFileAsEditorsLeaveIt) {
    // A byte-order mark, Windows line ends, indentation, comments at the ends of lines, "name: value", and a
    // section line without its ']'.
    TempDir dir;
    const std::string path = dir.write("edited.ini",
                                       "\xEF\xBB\xBF[window]\r\n"                    // 1
                                       "  scale = 4   ; bigger\r\n"                  // 2
                                       "\tfullscreen: on\r\n"                        // 3
                                       "; a comment\r\n"                             // 4
                                       "[sound\r\n"                                  // 5
                                       "screenshot-scale = 2;no blank, so kept\r\n"  // 6
                                       "[keys]\r\n"                                  // 7
                                       "walk-left = Left, A ; two keys\r\n"          // 8
                                       "[board]\r\n"                                 // 9
                                       "name = Ann;Bo ;the rest a comment\r\n");     // 10
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, names, warnings);
    const std::string p = path + ":";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            p + "5: not a section ([NAME]); the settings below it stay in [window]",
                            p + "6: screenshot-scale takes a whole number from 1 to 8, not '2;no blank, so "
                                "kept'; the default 1 holds"}));
    EXPECT_EQ(s.number("scale"), 4);
    EXPECT_EQ(s.value("scale").line, 2);
    EXPECT_TRUE(s.flag("fullscreen"));
    EXPECT_EQ(s.words("walk-left"), (std::vector<std::string>{"Left", "A"}));
    EXPECT_EQ(s.text("name"), "Ann;Bo") << "a ';' starts a comment only after a blank";
}

TEST(Config, AFlagTakesEachOfItsSpellingsInAnyCase) {
    TempDir dir;
    struct Case {
        const char* value;
        std::optional<bool> on;  // nothing: refused, the default (off) holds
    };
    for (const Case& c : {Case{"on", true}, Case{"YES", true}, Case{"True", true}, Case{"1", true},
                          Case{"off", false}, Case{"No", false}, Case{"false", false}, Case{"0", false},
                          Case{"maybe", std::nullopt}, Case{"2", std::nullopt}, Case{"y", std::nullopt}}) {
        const std::string path =
            dir.write("flag.ini", std::string("[window]\nfullscreen = ") + c.value + "\n");
        Settings s;
        std::vector<std::string> warnings;
        s.read(path, names, warnings);
        EXPECT_EQ(s.flag("fullscreen"), c.on.value_or(false)) << c.value;
        EXPECT_EQ(warnings.size(), c.on ? 0u : 1u) << c.value;
        EXPECT_EQ(s.value("fullscreen").source, c.on ? SettingSource::File : SettingSource::Default)
            << c.value;
    }
}

TEST(Config, AnEarlierFilesSpeakerNameStillReads) {
    // Files written before the speaker models were named for what they are say soft: the small speaker,
    // read silently.
    TempDir dir;
    for (const char* word : {"soft", "Soft", "small", "raw"}) {
        const std::string path = dir.write("old.ini", std::string("[sound]\nspeaker = ") + word + "\n");
        Settings s;
        std::vector<std::string> warnings;
        s.read(path, names, warnings);
        EXPECT_TRUE(warnings.empty()) << word << ": " << warnings.front();
        EXPECT_EQ(s.text("speaker"), std::string(word) == "raw" ? "raw" : "small") << word;
    }
}

TEST(Config, TheFileIsWrittenOnceAndNeverAgain) {
    TempDir dir;
    const std::string path = (dir.path / "vorlane.ini").string();
    std::string error;
    ASSERT_TRUE(writeDefaultConfigIfMissing(path, error)) << error;
    // Plays the part of the player's edit: a second write of the defaults would lose this line.
    std::ofstream(path, std::ios::app) << "scale = 2\n";
    // True means that the file is there, not that this call wrote it.
    ASSERT_TRUE(writeDefaultConfigIfMissing(path, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("scale = 2\n"), std::string::npos) << "the player's edit was overwritten";
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // A folder that cannot be made is an error that names it.
    const std::string blocked = dir.write("file", "") + "/vorlane.ini";
    // The parent of this path is a plain file, so making the folder fails whatever rights the test
    // runs with.
    EXPECT_FALSE(writeDefaultConfigIfMissing(blocked, error));
    EXPECT_NE(error.find(dir.path.string()), std::string::npos) << error;
}

TEST(Config, TheCommandLineWinsAndEverySettingSaysWhereItCameFrom) {
    TempDir dir;
    const std::string path = dir.write("v.ini", "[window]\nscale = 3\nfullscreen = on\n");
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, names, warnings);
    // The file has already given scale = 3, so the 5 below shows the later value replacing one
    // that was read.
    s.set("scale", "5");
    EXPECT_EQ(s.number("scale"), 5);
    const std::string d = s.describe(path);
    EXPECT_NE(d.find("scale = 5"), std::string::npos) << d;
    EXPECT_NE(d.find("; command line"), std::string::npos) << d;
    EXPECT_NE(d.find("fullscreen = on"), std::string::npos) << d;
    EXPECT_NE(d.find("; " + path + ":3"), std::string::npos) << d;
    EXPECT_NE(d.find("hold-to-walk = off"), std::string::npos) << d;
    EXPECT_NE(d.find("; default"), std::string::npos) << d;
}

TEST(Config, TheFileLivesInTheDesktopsConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may change or free the text getenv pointed to. After
    // that, saved only tells whether the variable was set at all.
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(configPath(""), "/somewhere/config/vorlane/vorlane.ini");
    // A path given by name is returned as it is, even with XDG_CONFIG_HOME set.
    EXPECT_EQ(configPath("mine.ini"), "mine.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the desktop's rules say
    // The fallback is built from HOME, so a run without it gets a value first; the next line would
    // otherwise make a string from a null pointer.
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(configPath(""), std::string(getenv("HOME")) + "/.config/vorlane/vorlane.ini");
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// One file, read: its warnings (without the path) and a few settings after it.
struct ReadResult {
    std::vector<std::string> warnings;
    Settings settings;
};
ReadResult readText(const TempDir& dir, const std::string& text) {
    ReadResult r;
    const std::string path = dir.write("case.ini", text);
    r.settings.read(path, names, r.warnings);
    for (std::string& w : r.warnings)
        if (w.rfind(path, 0) == 0) w.erase(0, path.size());
    return r;
}

TEST(Config, KeyListsKeepTheirGoodNamesInOneSpellingAndKeysAreNeverTakenTwice) {
    TempDir dir;
    struct Case {
        const char* text;
        std::vector<std::string> warnings;
        std::vector<std::pair<const char*, const char*>> settings;
    };
    const Case cases[] = {
        // Every spelling is kept as the one name; a bad name among good ones drops only itself.
        {"[keys]\nstep-right = pagedown, keypad 4, Nokey\n",
         {":2: step-right 'Nokey' is not a key name; it is left out"},
         {{"step-right", "PgDn, Keypad 4"}}},
        // A line naming more keys than a player would is looked at only so far.
        {"[keys]\njump = W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, Nokey\n",
         {":2: jump names more than 16 keys; the 2 after them are left out"},
         {{"jump", "W"}}},
        // Buttons take commas as keys do, and blanks still.
        {"[gamepad]\njump-buttons = a, b x\n", {}, {{"jump-buttons", "a, b, x"}}},
        // A PC key given to a window key is refused whole; the setting keeps its default.
        {"[keys]\nmenu =\nscreenshot = Esc\n",
         {":3: screenshot names Esc, the PC's own key for menu, which is never taken from the game; the "
          "default F12 holds"},
         {{"menu", ""}, {"screenshot", "F12"}}},
        // A key taken from another's default: the file's choice wins, and says so.
        {"[keys]\njump = Space, P\n",
         {":2: P is named by both jump and pause; jump keeps it"},
         {{"jump", "Space, P"}, {"pause", "Pause"}}},
        // Two of the file's own: the first in the file's order keeps it.
        {"[keys]\nwalk-left = Left, A\nclimb-up = Up, A\n",
         {":3: A is named by both walk-left and climb-up; walk-left keeps it"},
         {{"walk-left", "Left, A"}, {"climb-up", "Up"}}},
        // Slips get a "did you mean".
        {"[play]\ncontrl = keyboard\ncontrol = joystik\n[windw]\nscale = 2\n[keys]\njump = Spcae\n",
         {":2: 'contrl' is not a setting (did you mean 'control'?); it is left out",
          ":3: control takes one of auto keyboard joystick, not 'joystik' (did you mean 'joystick'?); the "
          "default auto holds",
          ":4: [windw] is not a section (did you mean [window]?); the settings below it are read where they "
          "belong",
          ":7: jump 'Spcae' is not a key name (did you mean 'Space'?); it is left out",
          ":7: jump has no key left; the default Space holds"},
         {{"scale", "2"}, {"jump", "Space"}}},
    };
    for (const Case& c : cases) {
        const ReadResult r = readText(dir, c.text);
        EXPECT_EQ(r.warnings, c.warnings) << c.text;
        for (const auto& [name, text] : c.settings) EXPECT_EQ(r.settings.text(name), text) << c.text << name;
    }
}

TEST(Config, WhatIsNotARegularFileIsOneWarningAndNeverHoldsTheGameUp) {
    TempDir dir;
    const std::string fifo = (dir.path / "fifo.ini").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path / "folder.ini");
    std::filesystem::create_symlink(dir.path / "loop.ini", dir.path / "loop.ini");
    std::filesystem::create_symlink(dir.path / "nowhere", dir.path / "dangling.ini");
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"fifo.ini", "is a FIFO, not a settings file; the defaults hold"},
        {"folder.ini", "is a folder, not a settings file; the defaults hold"},
        {"loop.ini", "is a symbolic link that leads round in a loop; the defaults hold"},
        {"dangling.ini", "is a symbolic link to nothing; the defaults hold"},
    };
    for (const Case& c : cases) {
        // A FIFO with no writer would block an open that waits: this returns at once.
        Settings s;
        std::vector<std::string> warnings;
        const std::string path = (dir.path / c.name).string();
        s.read(path, names, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{path + ": " + c.says}) << c.name;
    }
    // Over the size read: said, and what was read still counts.
    std::string big = "[window]\nscale = 2\n";
    big.resize((1 << 20) + 10, '\n');
    Settings s;
    std::vector<std::string> warnings;
    const std::string path = dir.write("big.ini", big);
    s.read(path, names, warnings);
    EXPECT_EQ(warnings,
              std::vector<std::string>{path + ": is over 1 MB, more than a settings file holds; only "
                                              "its first 1 MB is read"});
    EXPECT_EQ(s.number("scale"), 2);
    // A file of junk names its first problems and counts the rest, however many lines it has.
    std::string junk = "[window]\nscale = 3\n";
    for (int i = 0; i < 5000; ++i) junk += "junk\n";
    const std::string junkPath = dir.write("junk.ini", junk);
    Settings j;
    warnings.clear();
    j.read(junkPath, names, warnings);
    ASSERT_EQ(warnings.size(), 21U);
    EXPECT_EQ(warnings[19], junkPath + ":22: not a setting (NAME = VALUE); it is left out");
    EXPECT_EQ(warnings[20], junkPath + ": 4980 more problems like these are not listed");
    EXPECT_EQ(j.number("scale"), 3);
    // Control bytes quoted from the file are written out, never sent to the terminal as they are.
    const ReadResult r = readText(dir, "[window]\nfullscreen = \x1b[2J\xc2\x9b\n");
    EXPECT_EQ(r.warnings,
              std::vector<std::string>{
                  ":2: fullscreen takes on or off, not '\\x1B[2J\\xC2\\x9B'; the default off holds"});
}

TEST(Config, AnEditChangesOnlyItsOwnLine) {
    struct Case {
        const char* before;
        const char* section;
        const char* name;
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        // In place, keeping the layout, the comment at the line's end and the other lines.
        {"# mine\n[sound]\n  volume =  80   ; quiet\nspeaker = raw\nfoo = bar\n", "sound", "volume", "40",
         "# mine\n[sound]\n  volume =  40   ; quiet\nspeaker = raw\nfoo = bar\n"},
        // The line in force is the last; Windows line ends stay.
        {"[sound]\r\nvolume = 10\r\nvolume: 20\r\n", "sound", "volume", "30",
         "[sound]\r\nvolume = 10\r\nvolume: 30\r\n"},
        // An empty value, and a value that becomes empty.
        {"[keys]\nmenu =\njump = Space ; the bar\n", "keys", "menu", "Esc",
         "[keys]\nmenu = Esc\njump = Space ; the bar\n"},
        {"[keys]\njump = Space ; the bar\n", "keys", "jump", "", "[keys]\njump = ; the bar\n"},
        // Missing: added at the end of its section, or with its section at the end of the file.
        {"[window]\nscale = 2\n\n[sound]\nvolume = 5\n", "window", "fullscreen", "on",
         "[window]\nscale = 2\nfullscreen = on\n\n[sound]\nvolume = 5\n"},
        {"[window]\nscale = 2", "sound", "captions", "on", "[window]\nscale = 2\n\n[sound]\ncaptions = on\n"},
        // A line of another section with the same name is not this setting's.
        {"[keys]\nsound = x\n[sound]\nsound = on\n", "sound", "sound", "off",
         "[keys]\nsound = x\n[sound]\nsound = off\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editedConfigText(c.before, c.section, c.name, c.text), c.after) << c.before;

    // The file itself: the edit reads back, and nothing else of it moved.
    TempDir dir;
    const std::string path = dir.write("v.ini", "; kept\n[play]\nhold-to-walk = off\nwhatever = 1\n");
    std::string error;
    ASSERT_TRUE(editConfigFile(path, "hold-to-walk", "on", error)) << error;
    ASSERT_TRUE(editConfigFile(path, "control", "keyboard", error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "; kept\n[play]\nhold-to-walk = on\nwhatever = 1\ncontrol = keyboard\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

}  // namespace
}  // namespace vorlane
