// The settings file: the one the game writes reads back clean, bad lines are named and fall back to their
// defaults, the file is written once and never again, and the command line wins over it.
#include "hosts/desktop/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlane {
namespace {

struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorlane-config-" + std::to_string(getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

const NameCheck names{[](std::string_view k) { return k == "Left" || k == "A" || k == "Keypad 4"; },
                      [](std::string_view b) { return b == "a" || b == "b" || b == "x"; }};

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
    for (const char* name : {"scale", "fullscreen", "sound", "speaker", "volume", "focus-pause", "control",
                             "hold-to-walk", "walk-left", "step-right", "menu", "pause", "fullscreen-toggle",
                             "screenshot", "screenshot-scale", "dead-zone", "jump-buttons"}) {
        EXPECT_EQ(s.value(name).source, SettingSource::File) << name << " is missing from the file";
        EXPECT_EQ(s.text(name), defaults.text(name)) << name;
    }
    EXPECT_EQ(s.text("control"), "auto");
    EXPECT_FALSE(s.flag("hold-to-walk"));
    EXPECT_EQ(s.words("fullscreen-toggle"),
              (std::vector<std::string>{"F11", "Alt+Return", "Alt+Keypad Enter"}));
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
                                       "jump = Left, Nokey\n"             // 12
                                       "menu = Left,\n"                   // 13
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
                  "12: jump 'Nokey' is not a key name; the default Space holds\n" + p +
                  "13: menu has an empty key name (names go between commas); the default Escape "
                  "holds\n" +
                  p + "17: jump-buttons 'z' is not a gamepad button; the default a holds\n" + p +
                  "18: 'hold-to-walk' belongs in [play], not [gamepad]; it is left out\n");
    EXPECT_EQ(s.number("scale"), 3);
    EXPECT_FALSE(s.flag("fullscreen"));
    EXPECT_EQ(s.text("speaker"), "raw");
    EXPECT_EQ(s.value("speaker").line, 8);
    EXPECT_EQ(s.text("control"), "auto");
    EXPECT_EQ(s.words("walk-left"), (std::vector<std::string>{"Left", "Keypad 4", "A"}));
    EXPECT_EQ(s.text("jump"), "Space");
    EXPECT_EQ(s.number("dead-zone"), 30);
    EXPECT_EQ(s.text("jump-buttons"), "a") << "the later bad line puts the default back";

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
                                       "\xEF\xBB\xBF[window]\r\n"                 // 1
                                       "  scale = 4   ; bigger\r\n"               // 2
                                       "\tfullscreen: on\r\n"                     // 3
                                       "; a comment\r\n"                          // 4
                                       "[sound\r\n"                               // 5
                                       "volume = 40;no space, so part of it\r\n"  // 6
                                       "[keys]\r\n"                               // 7
                                       "walk-left = Left, A ; two keys\r\n");     // 8
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, names, warnings);
    const std::string p = path + ":";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            p + "5: not a section ([NAME]); the settings below it stay in [window]",
                            p + "6: 'volume' belongs in [sound], not [window]; it is left out"}));
    EXPECT_EQ(s.number("scale"), 4);
    EXPECT_EQ(s.value("scale").line, 2);
    EXPECT_TRUE(s.flag("fullscreen"));
    EXPECT_EQ(s.words("walk-left"), (std::vector<std::string>{"Left", "A"}));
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
    std::ofstream(path, std::ios::app) << "scale = 2\n";
    ASSERT_TRUE(writeDefaultConfigIfMissing(path, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("scale = 2\n"), std::string::npos) << "the player's edit was overwritten";
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // A folder that cannot be made is an error that names it.
    const std::string blocked = dir.write("file", "") + "/vorlane.ini";
    EXPECT_FALSE(writeDefaultConfigIfMissing(blocked, error));
    EXPECT_NE(error.find(dir.path.string()), std::string::npos) << error;
}

TEST(Config, TheCommandLineWinsAndEverySettingSaysWhereItCameFrom) {
    TempDir dir;
    const std::string path = dir.write("v.ini", "[window]\nscale = 3\nfullscreen = on\n");
    Settings s;
    std::vector<std::string> warnings;
    s.read(path, names, warnings);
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
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(configPath(""), "/somewhere/config/vorlane/vorlane.ini");
    EXPECT_EQ(configPath("mine.ini"), "mine.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the desktop's rules say
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(configPath(""), std::string(getenv("HOME")) + "/.config/vorlane/vorlane.ini");
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vorlane
