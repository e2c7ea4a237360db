// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

std::span<const LevelItem> levelData() { return {}; }
int readNumber(LevelCursor& c) { ++c.index; return 0; }
std::string readText(LevelCursor& c) { ++c.index; return "E"; }
void loadLevelTables(LevelCursor&, LevelTables&) {}
void rewindLayouts(LevelCursor& c) { c.index = 163; }
void skipLayoutBlocks(LevelCursor&, int) {}
void readLayoutBlock(LevelCursor&, const std::function<void(int)>&, const std::function<void(const LayoutRecord&)>&) {}

}  // namespace vorlane
