// SPDX-License-Identifier: GPL-3.0-or-later
// The movers of room 5: three small platforms that carry a man standing on them two pixels to the right each
// pass, until they reach the end of their run. They never move back during the room.
#include <array>

#include "play/play.hpp"

namespace vorlane {

namespace {

// Each mover moves while its x is below its limit, so it may end one step past it.
constexpr std::array<float, 3> moverLimits = {151, 265, 212};

}  // namespace

DeviceResult moverCheck(Game& g) {
    GameState& s = g.state;
    for (std::size_t i = 0; i < moverPlaces.size(); ++i) {
        float& moverX = vorlane::moverX(s, i);
        const auto row = static_cast<float>(moverPlaces[i].row);
        const float riderY = row - 12;  // a man standing on it: his feet on its top
        // Carried only on its row, while it can still move, and with playerX itself (not his middle) strictly
        // inside: a man on its first four columns stays behind. Whatever he is doing, jumping included.
        if (s.playerY != riderY || !(moverX < moverLimits[i]) ||
            !(moverX < s.playerX && s.playerX < moverX + 12))
            continue;
        moveBlock(g.screen, s.playerX, s.playerY, s.playerX + 2, s.playerY, g.sprites.manSprite);
        moveBlock(g.screen, moverX, row, moverX + 2, row, g.sprites.moverSprite);
        moverX += 2;
        s.playerX += 2;
        break;  // their rows differ: only one can carry him
    }
    return {};
}

}  // namespace vorlane
