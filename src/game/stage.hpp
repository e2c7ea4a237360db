// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of a run, by name. A stage does its work and returns the stage that follows; the driver loop
// (driver/run.hpp) enters them, so the stack never grows however long a game runs. Each folder declares the
// stages it holds; a stage that needs an argument finds it in Game.
#pragma once

#include <cstdint>
#include <optional>

namespace vorlane {

enum class Stage {
    StartUp,
    ShowTitle,
    ShowMenu,
    MenuLoop,
    LevelChoice,
    StartGame,
    NextRoom,
    EnterRoom,
    ShowRoom,
    RestartRoom,
    MainLoop,
    ClearRoom,
    LoseLife,  // game.deathCause
    GameOver,
    EnterHighScore,  // game.highScoreRank
    ShowHighScores,
    StartEscape,
    Halftime,
    ResumeAfterHalftime,
    TextModeExit,
    Exit,
};

// What a step inside a main-loop pass answers: nothing while the pass goes on (or has simply ended), or the
// stage control passes to. A stage itself always names the stage that follows; only a step may answer
// nothing, so no stage can end the program by answering "go on" by mistake. Read like std::optional<Stage>,
// but the size of a Stage with a value of its own for nothing, so that the pass compares one word as before.
class PassStep {
  public:
    constexpr PassStep() = default;
    constexpr PassStep(std::nullopt_t) {}
    constexpr PassStep(Stage stage) : value_(static_cast<int>(stage)) {}

    constexpr bool has_value() const { return value_ != nothing; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr Stage operator*() const { return static_cast<Stage>(value_); }

    friend constexpr bool operator==(PassStep a, PassStep b) { return a.value_ == b.value_; }

  private:
    static constexpr int nothing = -1;
    int value_ = nothing;
};

}  // namespace vorlane
