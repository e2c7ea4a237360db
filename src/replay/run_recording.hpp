// SPDX-License-Identifier: GPL-3.0-or-later
// The recording of a headless run: the replay's events as the game took them, between the lines a window's
// recording has (the header with the table the run found, the start settings, a "# result" line a game), so
// that a replay written by hand or by a tool becomes a recording that --verify and a board take.
#pragma once

#include <cstdint>
#include <string>

#include "interface/host.hpp"
#include "replay/recording.hpp"
#include "replay/run_host.hpp"

namespace vorlane {

// A host over another that writes the run's recording as it goes; the run host around it shows it each
// event it hands the game (RunHost::watch).
class RunRecording final : public Host {
  public:
    explicit RunRecording(Host& inner) : inner_(inner) {}

    // Creates the file; false with `error` when it cannot be written.
    bool open(const std::string& path, std::string& error) { return file_.open(path, error); }

    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override;
    void passBegins(Game& g, long number) override;
    void scenePassEnded(Game& g, long number) override;
    SoundSink* soundSink() override { return inner_.soundSink(); }
    Storage& storage() override { return inner_.storage(); }
    void gameEnded(Game& g, GameEnd how, int rank) override;
    void failed(const std::string& message) override { inner_.failed(message); }

    void delivered(const Game& g, const ReplayEvent& e);

    // The run ended where it stands: a game in play is claimed unfinished.
    void ended(const Game& g);
    // The run came to its idle end, 10 s of game time after its input ran out or, while an event waited for
    // a pass, after the last pass. `passEventDue` is the pass the replay's next such event waited for
    // (ReplayFeed::never: none). The recording holds only the events the game took, so such an event is
    // held in it by a quit for the same pass: never reached either, it keeps the recording's idle end where
    // the run's came.
    void idleEnded(const Game& g, std::int64_t passEventDue);
    // The run was ended by a stop option: a quit where it stopped, so that the recording plays to the same
    // end, then the claim of a game in play.
    void stopped(const Game& g, const StopMet* stop);

  private:
    void begin(const Game& g);
    void write(const std::string& text) { file_.write(text); }

    Host& inner_;
    RecordingFile file_;
    bool begun_ = false;
    int games_ = 0;
    std::int64_t lastWaitUs_ = 0;  // game time at the last wait that did not end the run (0 before any)
};

}  // namespace vorlane
