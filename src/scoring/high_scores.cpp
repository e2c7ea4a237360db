// Placeholder until this part of the game is built.
#include "play/play.hpp"

namespace vorlane {

void loadHighScores(Game& g) { discardPendingKeys(g); moveCursor(g.screen, 25, 26); printText(g.screen, "Press any key to Continue..."); waitForKey(g); }
Stage enterHighScore(Game&) { return Stage::ShowHighScores; }
Stage showHighScores(Game&) { return Stage::ShowMenu; }
std::optional<HighScoreTable> parseHighScores(std::string_view) { return std::nullopt; }
std::string formatHighScores(const HighScoreTable&) { return {}; }
HighScoreTable defaultHighScores() { return {}; }
int rankFor(const HighScoreTable&, float) { return 0; }
void insertHighScore(HighScoreTable&, int, const std::string&, float) {}
void saveHighScores(const std::string&, const HighScoreTable&) {}

}  // namespace vorlane
