// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

DeviceResult slideCheck(Game&) { return {}; }
Stage slideStep(Game&) { return Stage::None; }

}  // namespace vorlane
