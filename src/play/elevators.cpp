// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

DeviceResult elevatorCheck(Game&) { return {}; }
Stage rideStep(Game&) { return Stage::None; }

}  // namespace vorlane
