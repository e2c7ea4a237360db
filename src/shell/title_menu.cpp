// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

Stage showTitle(Game&) { return Stage::MenuLoop; }
Stage showMenu(Game&) { return Stage::MenuLoop; }
Stage menuLoop(Game& g) { for (;;) { Key k = waitForKey(g); if (k == Key::character(27)) return Stage::TextModeExit; if (k.first == 'p' || k.first == 'P') return Stage::LevelChoice; } }
Stage levelChoice(Game& g) { for (;;) { Key k = waitForKey(g); if (k.length == 1 && k.first >= '1' && k.first <= '5') { g.state.level = k.first - '0'; return Stage::StartGame; } } }

}  // namespace vorlane
