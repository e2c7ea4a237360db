// SPDX-License-Identifier: GPL-3.0-or-later
// What a run leaves behind when it ends: the state as JSON, the raster as a PGM, the text grid, the sound
// log.
#pragma once

#include <string>
#include <vector>

#include "pc/sound.hpp"

namespace vorlane {

struct Game;

std::string stateJson(const Game& g);
// A text as a JSON string: code page 437 bytes, control characters and bytes above 127 as \u00XX.
std::string jsonString(const std::string& s);
std::string screenPgm(const Game& g);
std::string textDump(const Game& g);

// Keeps every sound request in the order made, for the sound dump.
class SoundLog : public SoundSink {
  public:
    void scheduled(const SoundEntry& entry) override { entries.push_back(entry); }
    std::string text() const;
    std::vector<SoundEntry> entries;
};

// Writes a file whole; false when it cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace vorlane
