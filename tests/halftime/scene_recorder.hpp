// SPDX-License-Identifier: GPL-3.0-or-later
// A game whose host keeps what every halftime scene pass left behind: the figures' positions and the whole
// screen, and every wait of the game clock. Scene tests play a scene once and then look at any pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/game.hpp"
#include "interface/host.hpp"
#include "shell/shell.hpp"

namespace vorlane::test {

struct SceneFrame {
    float manX = 0, manY = 0;
    std::array<float, 3> robotX{}, robotY{};
    float platformX = 0;
    Screen screen;
};

struct Wait {
    WaitKind kind;
    std::int64_t us;
};

struct RecordingHost : QuietHost {
    std::vector<SceneFrame> frames;  // frames[n - 1]: after scene pass n
    std::vector<Wait> waits;
    std::int64_t lastClockUs = 0;
    MemoryStorage files;

    Storage& storage() override { return files; }
    void waited(Game& g, WaitKind kind) override {
        waits.push_back({kind, g.clockUs - lastClockUs});
        lastClockUs = g.clockUs;
    }
    void scenePassEnded(Game& g, long) override {
        const GameState& s = g.state;
        frames.push_back({s.playerX, s.playerY, s.robotX, s.robotY, s.moverX1, g.screen});
    }
};

// A game as start-up leaves it (sprites built, graphics screen cleared), its host recording.
struct SceneRun {
    RecordingHost host;
    Game game{host};

    SceneRun() {
        setGraphicsMode(game.screen);
        clearScreen(game.screen);
        buildSprites(game);
        clearScreen(game.screen);
    }
    // After scene pass n, counted from 1.
    const SceneFrame& after(int n) const { return host.frames.at(static_cast<std::size_t>(n - 1)); }
};

}  // namespace vorlane::test
