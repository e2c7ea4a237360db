// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game keeps the player's files on a desktop: the data folder (the high-score table, screenshots,
// recordings) and the config folder. On Linux and the like $XDG_DATA_HOME/vorlane (by default
// ~/.local/share/vorlane) and $XDG_CONFIG_HOME/vorlane (~/.config/vorlane); on Windows %APPDATA%\vorlane for
// both. A file `portable.txt` beside the program keeps everything beside the program instead.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorlane {

struct PlayerFolders {
    std::filesystem::path data;
    std::filesystem::path config;
    bool portable = false;

    std::filesystem::path highScores() const { return data / "HS"; }
    std::filesystem::path screenshots() const { return data / "screenshots"; }
    std::filesystem::path replays() const { return data / "replays"; }
    std::filesystem::path configFile() const { return config / "vorlane.ini"; }
};

// An environment variable's value, empty when it is not set.
using Environment = std::function<std::string(const char* name)>;
std::string systemEnvironment(const char* name);

// The folder the running program lies in (empty when it cannot be told).
std::filesystem::path programFolder();

// The player's folders, from the environment, or `portable.txt` in `program`. Nothing, and `error` set, when
// the environment names no home at all.
std::optional<PlayerFolders> playerFolders(const Environment& environment,
                                           const std::filesystem::path& program, std::string& error);

// Makes the folder (and any above it) unless it is there, and checks that files can be made in it. Empty when
// it can be used, else a message naming the full path and the reason.
std::string readyFolder(const std::filesystem::path& folder, const char* what);

// A path as the storage names files: UTF-8 on every system.
std::string utf8(const std::filesystem::path& path);

// The high-score file of a game in a window: the data folder's HS, the folder made ready. When that table
// does not exist yet and `olderTable` does (the current folder's HS, where older copies of the game kept it),
// it is copied in, which is said on standard error. Throws GameFailure naming the folder or the file and the
// reason when it cannot be used.
std::string windowHighScores(const Environment& environment, const std::filesystem::path& program,
                             const std::string& olderTable);

}  // namespace vorlane
