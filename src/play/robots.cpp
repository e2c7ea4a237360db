// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

Stage robotStep(Game&) { return Stage::None; }

}  // namespace vorlane
