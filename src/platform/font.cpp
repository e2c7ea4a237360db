// Placeholder until this part of the game is built.
#include "platform/font.hpp"

namespace vorlane {

const std::array<std::uint8_t, 8>& glyph(unsigned char) { static const std::array<std::uint8_t, 8> blank{}; return blank; }

}  // namespace vorlane
