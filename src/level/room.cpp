// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

Stage showRoom(Game& g) { drawRoom(g); printStatusLine(g); return Stage::RestartRoom; }
Stage restartRoom(Game& g) { placeRoomContents(g); return Stage::MainLoop; }
void drawRoom(Game& g) { clearScreen(g.screen); }
void printStatusLine(Game&) {}
void placeRoomContents(Game&) {}

}  // namespace vorlane
