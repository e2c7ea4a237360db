// Placeholder until this part of the game is built.
#include "platform/sound.hpp"

namespace vorlane {

std::vector<MusicNote> parseMusic(MusicState&, std::string_view) { return {}; }
int noteFrequency(int, int) { return 0; }
double toneDurationUs(double ticks) { return ticks * 54945.0; }
int settleQueue(Sound&, double) { return 0; }
double nextQueueEndUs(const Sound&) { return 0; }
void enqueue(Sound&, double, SoundEntry::Kind, double, double) {}
void stopSound(Sound&, double) {}

}  // namespace vorlane
