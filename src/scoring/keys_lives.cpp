// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

bool collectKey(Game&) { return false; }
Stage clearRoom(Game&) { return Stage::NextRoom; }
Stage loseLife(Game&) { return Stage::RestartRoom; }
Stage gameOver(Game&) { return Stage::ShowMenu; }

}  // namespace vorlane
