// SPDX-License-Identifier: GPL-3.0-or-later
// The player's folders on a desktop, and the high-score file of a game in a window.
#include "hosts/desktop/folders.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "hosts/desktop/desktop_storage.hpp"
#include "interface/host.hpp"
#include "scoring/high_scores.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace vorlane {

namespace fs = std::filesystem;

namespace {

// Goes through std::u8string because a path built from a plain std::string is read in the system's
// narrow encoding, which on Windows need not be UTF-8.
fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

// The wide lookup keeps characters that the narrow code page cannot hold. An unset variable comes
// back as an empty string.
std::string systemEnvironment(const char* name) {
    const std::wstring wideName = fs::path(name).wstring();
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    return value ? utf8(fs::path(value)) : std::string();
}

fs::path programFolder() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The call returns 0 on failure and the full buffer size when the path was cut short, so both
    // give an empty folder instead of a truncated one.
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    return fs::path(buffer).parent_path();
}

#else

std::string systemEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path programFolder() {
    std::error_code ec;
    // The link leads to the running program itself, whatever the current folder is. Where it
    // cannot be read the result is empty, and playerFolders then skips its portable check.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

#endif

std::optional<PlayerFolders> playerFolders(const Environment& environment, const fs::path& program,
                                           std::string& error) {
    std::error_code ec;
    // An empty `program` must be ruled out first, or the test would look for portable.txt in the
    // current folder. With `ec` passed, a failed lookup counts as absent instead of throwing.
    if (!program.empty() && fs::exists(program / "portable.txt", ec))
        return PlayerFolders{program, program, true};
#ifdef _WIN32
    const std::string appData = environment("APPDATA");
    if (appData.empty()) {
        error = "%APPDATA% is not set";
        return std::nullopt;
    }
    const fs::path folder = fromUtf8(appData) / "vorlane";
    return PlayerFolders{folder, folder, false};
#else
    // A folder named by its variable, when that is an absolute path (a relative one is ignored, as the
    // desktop's rules say), else the default under the home folder.
    auto folder = [&](const char* variable, const char* underHome) -> std::optional<fs::path> {
        const std::string named = environment(variable);
        // With XDG_DATA_HOME=/srv/d the result is /srv/d/vorlane. With it unset or relative, and
        // HOME=/home/p, it is /home/p/.local/share/vorlane.
        if (!named.empty() && fromUtf8(named).is_absolute()) return fromUtf8(named) / "vorlane";
        const std::string home = environment("HOME");
        if (home.empty()) {
            error = std::string("neither $") + variable + " nor $HOME is set";
            return std::nullopt;
        }
        return fromUtf8(home) / underHome / "vorlane";
    };
    const std::optional<fs::path> data = folder("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    const std::optional<fs::path> config = folder("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    return PlayerFolders{*data, *config, false};
#endif
}

std::string readyFolder(const fs::path& folder, const char* what) {
    const std::string named = std::string("the ") + what + " folder \"" + utf8(folder) + "\"";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return named + " cannot be made: " + ec.message();
    // Tested separately, so that something other than a folder at this path is reported by name
    // here and not at the first file written into it.
    if (!fs::is_directory(folder, ec))
        return named + " cannot be made: " + std::make_error_code(std::errc::not_a_directory).message();
#ifndef _WIN32
    // Making a file in a folder takes both write and search permission on it, hence the two bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return named + " cannot be written: " + std::generic_category().message(errno);
#endif
    return {};
}

// The table in the data folder wins whenever it exists. The older one is read only when that is
// missing, so the copy cannot overwrite newer scores.
std::string windowHighScores(const Environment& environment, const fs::path& program,
                             const std::string& olderTable) {
    std::string error;
    const std::optional<PlayerFolders> folders = playerFolders(environment, program, error);
    if (!folders) throw GameFailure("there is no folder for the player's files: " + error);
    if (const std::string problem = readyFolder(folders->data, "data"); !problem.empty())
        throw GameFailure(problem);
    std::string table = utf8(folders->highScores());

    DesktopStorage storage;
    // Follows whichever file is being handled, so that the single catch below can name the right
    // one.
    std::string at = table;
    try {
        if (storage.load(table, highScoreFileMaxBytes)) return table;
        at = olderTable;
        const std::optional<StoredFile> older = storage.load(olderTable, highScoreFileMaxBytes);
        // With no usable older table the new path is still returned, though no file stands there
        // yet.
        if (!older || !older->plain || older->bytes.empty()) return table;
        at = table;
        storage.replace(table, older->bytes);
    } catch (const StorageFailure& f) {
        throw GameFailure("the high-score file \"" + at + "\" cannot be " +
                          (f.step == StorageFailure::Step::Read ? "read" : "written") + ": " + f.what());
    }
    // Only for the message: if the absolute path cannot be worked out, the name is printed as it
    // was given.
    std::error_code ec;
    const fs::path from = fs::absolute(fromUtf8(olderTable), ec);
    std::fprintf(stderr,
                 "vorlane: the high scores of \"%s\" were copied to \"%s\", where the game keeps them now\n",
                 utf8(ec ? fromUtf8(olderTable) : from).c_str(), table.c_str());
    return table;
}

}  // namespace vorlane
