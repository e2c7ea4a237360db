// The movers of room 5: three small platforms that carry a man standing on them two pixels to the right each
// pass, until they reach the end of their run. They never move back during the room.
#include "play/play.hpp"

namespace vorlane {

namespace {

struct Mover {
    float GameState::*x;  // the mover's left end
    float riderY;         // playerY of a man standing on it
    float limit;          // it moves while its x is below this, so it may end one step past it
    int surfaceRow;       // row of its top
};

constexpr Mover movers[] = {
    {&GameState::moverX1, 11, 151, 23},
    {&GameState::moverX2, 84, 265, 96},
    {&GameState::moverX3, 173, 212, 185},
};

}  // namespace

DeviceResult moverCheck(Game& g) {
    GameState& s = g.state;
    for (const Mover& m : movers) {
        float& moverX = s.*m.x;
        // Carried only on its row, while it can still move, and with playerX itself (not his middle) strictly
        // inside: a man on its first four columns stays behind. Whatever he is doing, jumping included.
        if (s.playerY != m.riderY || !(moverX < m.limit) || !(moverX < s.playerX && s.playerX < moverX + 12))
            continue;
        stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
        stampBlock(g.screen, moverX, static_cast<float>(m.surfaceRow), g.sprites.moverSprite);
        moverX += 2;
        s.playerX += 2;
        stampBlock(g.screen, s.playerX, s.playerY, g.sprites.manSprite);
        stampBlock(g.screen, moverX, static_cast<float>(m.surfaceRow), g.sprites.moverSprite);
        break;  // their rows differ: only one can carry him
    }
    return {};
}

}  // namespace vorlane
