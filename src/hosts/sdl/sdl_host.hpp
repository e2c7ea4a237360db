// The window host: SDL2 video, keyboard, game controller and audio behind the game's Host interface.
#pragma once

#include <memory>
#include <string>

#include "cli/options.hpp"
#include "platform/host.hpp"

namespace vorlane {

// Opens the window and the audio device. When `replaying`, input comes from a replay (fed by a ReplayingHost
// around this one, played at normal speed): the player's own keys other than the host's and the joystick are
// ignored, and nothing is recorded. Returns nothing, with `error` set, when no window can be opened. A
// missing or failing audio device only warns: the game then runs silently.
std::unique_ptr<Host> makeSdlHost(const Options& options, bool replaying, std::string& error);

}  // namespace vorlane
