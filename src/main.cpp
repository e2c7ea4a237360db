// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: reads the command line, makes a host (a window, or none with --headless), runs the
// game from start-up, and writes the dumps it was asked for however the run ended.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/dumps.hpp"
#include "cli/options.hpp"
#include "cli/submit.hpp"
#include "driver/run.hpp"
#include "hosts/desktop/config.hpp"
#include "hosts/desktop/folders.hpp"
#include "hosts/headless/headless_host.hpp"
#include "replay/recording.hpp"
#include "replay/run_host.hpp"
#include "replay/run_recording.hpp"
#include "verify/verify.hpp"
#ifdef VORLANE_HAVE_SDL
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/sdl_host.hpp"
#endif

#ifdef _WIN32
// From kernel32, declared as <windows.h> declares them, without all that it brings with it.
extern "C" __declspec(dllimport) unsigned long __stdcall GetConsoleProcessList(unsigned long* ids,
                                                                               unsigned long count);
extern "C" __declspec(dllimport) int __stdcall FreeConsole();
#endif

namespace {

#ifdef _WIN32
// Started from Explorer, the game has a console of its own that nobody reads: it closes and the window stays.
// Started from a command prompt, the console is the prompt's too and stays.
void releaseOwnConsole() {
    unsigned long ids[2];
    if (GetConsoleProcessList(ids, 2) == 1) FreeConsole();
}
#endif

// A bad command line: what is wrong, on one line, and where to read more.
int usageError(const std::string& what) {
    std::fprintf(stderr, "vorlane: %s (try --help)\n", what.c_str());
    return 2;
}

bool writeDumps(const vorlane::Options& o, const vorlane::Game& g, const vorlane::SoundLog& sound) {
    bool ok = true;
    auto dump = [&](const std::string& path, const std::string& bytes) {
        if (path.empty()) return;
        if (!vorlane::writeFile(path, bytes)) {
            std::fprintf(stderr, "vorlane: %s: cannot be written\n", path.c_str());
            ok = false;
        }
    };
    dump(o.dumpState, vorlane::stateJson(g));
    dump(o.dumpScreen, vorlane::screenPgm(g));
    dump(o.dumpText, vorlane::textDump(g));
    dump(o.dumpSound, sound.text());
    return ok;
}

// Two names of one file: the same words, or the same file on disk.
bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code e;
    return std::filesystem::equivalent(a, b, e);
}

// The dumps of a run that ends inside a library's exit(): the window system's library ends the program that
// way when its display goes away (the X server stopped, the window destroyed from outside).
std::function<void()> dumpAtExit;
void writeDumpsAtExit() {
    if (!dumpAtExit) return;
    const auto write = std::move(dumpAtExit);
    dumpAtExit = nullptr;
    write();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorlane;
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) return usageError(error);
    const Options& o = *options;
    if (o.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        // The version, then the licence the program is given under, as GNU programs print it.
        std::printf(
            "%s\n%s", versionText,
            "Copyright 2026 the vorlane developers\n"
            "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
        return 0;
    }
    if (o.verify)
        return verifyRecordings(o.verifyPaths, o.json, stdout, stderr,
                                o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency()));

#ifdef VORLANE_HAVE_SDL
    const NameCheck names = sdlNames();
#else
    const NameCheck names;
#endif
    if (o.submit) return submitCommand(o, names);
    if (o.printConfig) {
        std::string path;
        const Settings settings = loadSettings(o, names, false, path);
        std::printf("# %s\n%s", path.empty() ? "no config file (no home folder)" : path.c_str(),
                    settings.describe(path).c_str());
        return 0;
    }

    if (o.fast && !o.headless) return usageError("--fast is the browser page's; --headless never waits");

    std::optional<Replay> replay;
    if (!o.replayPath.empty()) {
        bool unreadable = false;
        replay = readReplay(o.replayPath, error, &unreadable);
        if (!replay) {
            // A file that cannot be read is the program's complaint; a bad line is the file's, at its place.
            std::fprintf(stderr, unreadable ? "vorlane: %s\n" : "%s\n", error.c_str());
            return 2;
        }
    }

    // A headless run has no player: it ends by itself once its input ran out. So does a recording watched in
    // a window, which then holds on its last picture.
    const RunLimits limits = RunLimits::from(o, o.headless || replay.has_value());

    std::unique_ptr<Host> inner;
    std::unique_ptr<RunRecording> recording;  // a headless run's --record
    std::optional<StartSettings> windowStart;
    std::function<void(Game&)> windowEndsAbruptly;  // closes the window's recording when the program ends
    std::function<void(Game&)> windowWatchedToEnd;  // holds a watched recording's last picture
    if (o.headless) {
        inner = std::make_unique<HeadlessHost>();
        if (!o.recordPath.empty()) {
            // Opening the recording empties its file: it must be neither the replay being played nor the
            // table.
            for (const std::string& other :
                 {o.replayPath, o.scoresPath.empty() ? std::string("HS") : o.scoresPath})
                if (sameFile(o.recordPath, other))
                    return usageError("--record " + o.recordPath + " would write over " + other);
            recording = std::make_unique<RunRecording>(*inner);
            if (!recording->open(o.recordPath, error)) {
                std::fprintf(stderr, "vorlane: %s\n", error.c_str());
                return 1;
            }
        }
    } else {
#ifdef VORLANE_HAVE_SDL
        std::string configFile;
        const Settings settings = loadSettings(o, names, true, configFile);
        auto window = makeSdlHost(o, settings, replay ? &*replay : nullptr, error);
        if (window) {
            windowStart = window->startSettings();
            windowEndsAbruptly = [w = window.get()](Game& g) { w->endedAbruptly(g); };
            windowWatchedToEnd = [w = window.get()](Game& g) { w->watchedToEnd(g); };
        }
        inner = std::move(window);
        if (!inner) {
            std::fprintf(stderr, "vorlane: no window can be opened (%s); --headless runs without one\n",
                         error.c_str());
            return 1;
        }
#ifdef _WIN32
        releaseOwnConsole();
#endif
#else
        return usageError("this build has no window (SDL2 was not found when it was built); use --headless");
#endif
    }
    std::unique_ptr<RunHost> host;
    std::unique_ptr<Game> game;
    auto soundLog = std::make_unique<SoundLog>();
    // The program ended from outside the game (the window system went away): the recording is closed where
    // the run stands, so it replays to the dumps written here.
    dumpAtExit = [&] {
        if (!game) return;
        if (windowEndsAbruptly) windowEndsAbruptly(*game);
        writeDumps(o, *game, *soundLog);
    };
    std::atexit(&writeDumpsAtExit);
    int status = 0;
    // A window that goes back in time (a seek back in a replay, a rewind while playing) begins the run again
    // from program start with a fresh game, which catches up on the input before it is shown again.
    for (bool again = true; again;) {
        again = false;
        bool watchedToEnd = false;
        game.reset();
        host = std::make_unique<RunHost>(recording ? *recording : *inner, replay, limits);
        host->watch(recording.get());
        soundLog = std::make_unique<SoundLog>();
        // A replay's run starts as the replay says; a new run in a window as its settings say.
        game = newRunGame(*host, windowStart);
        if (!o.dumpSound.empty()) game->sound.sinks.push_back(soundLog.get());
        try {
            // --scores chooses the high-score file; a headless run keeps HS in the current folder, a window
            // keeps it among the player's files.
            if (!o.scoresPath.empty())
                game->highScorePath = o.scoresPath;
            else if (!o.headless)
                game->highScorePath = windowHighScores(systemEnvironment, programFolder(), "HS");
            run(*game);
            if (recording) recording->ended(*game);
            watchedToEnd = true;
        } catch (const RunRestart&) {
            again = true;
        } catch (const QuitRequested&) {
            if (recording) recording->ended(*game);
            watchedToEnd = true;
        } catch (const StopUnreachable& stop) {
            std::fprintf(stderr, "vorlane: %s\n", stop.message.c_str());
            if (recording) recording->stopped(*game, nullptr);
            status = 3;
        } catch (const StopMet& stop) {
            if (recording) recording->stopped(*game, &stop);
        } catch (const RunStopped&) {
            if (recording) recording->idleEnded(*game, host->passEventDue());
            watchedToEnd = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorlane: %s\n", e.what());
            host->failed(e.what());
            if (recording) recording->ended(*game);
            status = 1;
        }
        // A recording watched in a window holds on its last picture; a seek from there plays it again.
        if (watchedToEnd && windowWatchedToEnd) {
            try {
                windowWatchedToEnd(*game);
            } catch (const RunRestart&) {
                again = true;
            }
        }
    }
    dumpAtExit = nullptr;
    if (!writeDumps(o, *game, *soundLog) && status == 0) status = 1;
    return status;
}
