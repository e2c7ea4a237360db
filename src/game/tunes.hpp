// SPDX-License-Identifier: GPL-3.0-or-later
// The game's one long tune: it plays over the title scene and again when the man has escaped.
#pragma once

#include "game/game.hpp"

namespace vorlane {

// Queues the four texts of the tune in the background, whatever the sound switch says. The last one turns
// to the foreground at its end, so the caller waits, and rests, until the tune has sounded.
inline Rest playTitleTune(Game& g) {
    static constexpr const char* texts[] = {
        "MBMLT200O3C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12C4P4",
        "C6D12E-6E12G6A12O4C6O3A12O4C6O3A12G6E12F4P4",
        "G6B-12B6G12B-6B12B-6G12F6A-12A6F12A-6A12A-6F8",
        "C6D12E-6E12G6E12E-6D12C4P4O5C4MN",
    };
    for (const char* text : texts) {
        const Rest rest = playMusic(g, text);
        if (text == texts[3]) return rest;
    }
    return Rest{&g};
}

}  // namespace vorlane
