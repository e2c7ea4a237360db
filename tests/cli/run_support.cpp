// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorlane::test {

// Runs the real program through the shell and hands its results to the tests. A test makes a
// directory with scratchDir, plays in it with runGame, then reads the files left there through the
// returned GameRun; a file that cannot be opened reads as an empty string.
std::string GameRun::read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A plain text search, not a JSON parser: the first match wins, and the value ends at a comma or
// newline, so strings keep their quotes.
std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\": ";
    const auto at = json.find(key);
    if (at == std::string::npos) return "<missing " + name + ">";
    const auto start = at + key.size();
    return json.substr(start, json.find_first_of(",\n", start) - start);
}

std::filesystem::path scratchDir(const std::string& name) {
    auto dir =
        std::filesystem::temp_directory_path() / ("vorlane-test-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

GameRun runGame(const std::filesystem::path& dir, const std::string& args, const std::string& replay) {
    // An empty replay leaves any replay.txt from an earlier run in place.
    if (!replay.empty()) std::ofstream(dir / "replay.txt") << replay;
    // A run that never ends is ended from outside (status 124), so that a test fails instead of hanging.
    const std::string command =
        "cd '" + dir.string() + "' && timeout -k 5 45 '" VORLANE_EXE "' " + args + " 2>&1";
    GameRun run;
    run.dir = dir;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
    const int raw = pclose(pipe);
    // -1 lies outside the 0 to 255 of real exit statuses.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace vorlane::test
