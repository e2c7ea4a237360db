// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

Stage startEscape(Game&) { return Stage::Halftime; }
Stage halftime(Game&) { return Stage::ResumeAfterHalftime; }

}  // namespace vorlane
