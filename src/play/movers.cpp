// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

DeviceResult moverCheck(Game&) { return {}; }

}  // namespace vorlane
