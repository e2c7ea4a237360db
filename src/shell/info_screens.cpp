// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

void showStoryScreen(Game& g) { beginTextScreen(g.screen); showTextScreen(g.screen); }
void drawSpecialRoom(Game&) {}

}  // namespace vorlane
