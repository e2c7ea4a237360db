// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

DeviceResult hiddenLadderCheck(Game&) { return {}; }
void xtraBonus(Game&) {}

}  // namespace vorlane
