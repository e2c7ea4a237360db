// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real vorlane executable headless in a scratch directory and reads back what it wrote.
#pragma once

#include <filesystem>
#include <string>

namespace vorlane::test {

struct GameRun {
    int status = -1;
    std::string output;  // stdout and stderr together
    std::filesystem::path dir;
    std::string read(const std::string& name) const;
};

// A fresh scratch directory (under the system's temporary directory) for one test.
std::filesystem::path scratchDir(const std::string& name);

// The value of a top-level or state field in a state dump, as written ("<missing NAME>" when absent).
std::string field(const std::string& json, const std::string& name);

// Runs `vorlane ARGS` in `dir`; writes `replay` (if not empty) to dir/replay.txt first. A run still going
// after 45 s is ended with status 124.
GameRun runGame(const std::filesystem::path& dir, const std::string& args, const std::string& replay = "");

}  // namespace vorlane::test
