// The window host: SDL2 video, keyboard, game controller and audio behind the game's Host interface.
#pragma once

#include <memory>
#include <string>

#include "cli/options.hpp"
#include "cli/replay.hpp"
#include "platform/host.hpp"

namespace vorlane {

// Opens the window and the audio device. With a replay, input comes from it (played at normal speed) and the
// player's own keys other than the host's are ignored. Returns nothing, with `error` set, when no window can
// be opened. A missing or failing audio device only warns: the game then runs silently.
std::unique_ptr<Host> makeSdlHost(const Options& options, std::optional<Replay> replay,
                                  const RunLimits& limits, std::string& error);

}  // namespace vorlane
