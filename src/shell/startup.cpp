// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

void buildSprites(Game&) {}
Stage startUp(Game& g) { showStoryScreen(g); loadHighScores(g); setGraphicsMode(g.screen); clearScreen(g.screen); buildSprites(g); loadLevelTables(g.cursor, g.tables); clearScreen(g.screen); return Stage::ShowTitle; }
Stage textModeExit(Game& g) { beginTextScreen(g.screen); showTextScreen(g.screen); return Stage::Exit; }

}  // namespace vorlane
