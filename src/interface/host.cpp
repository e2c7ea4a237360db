// SPDX-License-Identifier: GPL-3.0-or-later
// The one call of a host's wait.
#include "interface/host.hpp"

namespace vorlane {

void hostWaited(Host& host, Game& game, WaitKind kind) {
    host.waited(game, kind);
}

}  // namespace vorlane
