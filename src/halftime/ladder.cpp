// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

void ladderHalftime(Game&) {}

}  // namespace vorlane
