// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

Stage walkControl(Game&) { return Stage::None; }
Stage fallStep(Game&) { return Stage::None; }
Stage jumpStep(Game&) { return Stage::None; }
Stage climbStep(Game&) { return Stage::None; }
void walk(Game&) {}

}  // namespace vorlane
