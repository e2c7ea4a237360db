// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: what a run is asked to do, read the same way by the desktop program and the browser page.
// Bad words give a usage message and exit status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlane {

// How fast game time may run against the wall clock, in percent: the bounds --speed checks, so no host checks
// them again.
constexpr int lowestSpeedPercent = 25;
constexpr int highestSpeedPercent = 400;

struct Options {
    bool headless = false;
    std::string replayPath;  // input from a replay file instead of the keyboard and joystick
    std::optional<long long> stopAtMs;
    std::optional<std::int64_t> stopAfterPasses;
    std::optional<std::int64_t> stopAfterScenePasses;
    std::string dumpState, dumpScreen, dumpText, dumpSound;
    // The high-score file; by default HS in the current folder when headless, the player's own in a window.
    std::string scoresPath;

    // The window host's own.
    bool fullscreen = false;
    int scale = 0;            // 0: the largest whole multiple of 320 x 240 that fits comfortably
    bool rawSpeaker = false;  // --speaker raw: the bare square wave, no speaker model
    bool speakerGiven = false;
    bool mute = false;
    int speedPercent = 100;  // lowestSpeedPercent..highestSpeedPercent: game time against the wall clock
    bool focusPause = true;
    std::string recordPath;
    std::string control;     // auto, keyboard or joystick; empty when not given
    std::string configPath;  // --config: the settings file instead of the desktop's own
    bool printConfig = false;

    // The browser page's: a replay played through without waiting (a headless run never waits anyway).
    bool fast = false;

    // --verify FILE...: play recordings headless and check what they claim; --json for scripts.
    bool verify = false;
    bool json = false;
    unsigned jobs = 0;  // --jobs: files checked at once; 0: one a core
    std::vector<std::string> verifyPaths;

    // --submit FILE... --board URL --name NAME: send recordings to a board (the [board] settings give the
    // address and name when these are not given).
    bool submit = false;
    std::vector<std::string> submitPaths;
    std::string boardUrl, boardName;

    bool help = false;
    bool version = false;
};

// Parses argv; on a bad command line returns nothing and sets `error` to what is wrong.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

}  // namespace vorlane
