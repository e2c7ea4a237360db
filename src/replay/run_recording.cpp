// SPDX-License-Identifier: GPL-3.0-or-later
// A headless run's recording, written line by line as the run goes.
#include "replay/run_recording.hpp"

#include "game/game.hpp"

namespace vorlane {

void RunRecording::begin(const Game& g) {
    if (begun_) return;
    begun_ = true;
    // The first call of the run comes once start-up has loaded the table, before any input is read.
    const bool soundOn = g.start.soundOn.value_or(1) == 1;
    const bool keyboard = g.start.keyboardControl.value_or(0) == 1;
    const std::string control = keyboard ? "keyboard" : "joystick";
    const std::string sound = soundOn ? "on" : "off";
    write(recordingHeader(localTimeText("%Y-%m-%d %H:%M:%S"), "sound=" + sound + " control=" + control,
                          g.highScores));
    write("0 control " + control + "\n0 sound " + sound +
          "\n# the replay's events as the game took them: game time in ms (or pN, a pass), then the event\n");
}

void RunRecording::waited(Game& g, WaitKind kind) {
    begin(g);
    lastWaitUs_ = g.clockUs;
    hostWaited(inner_, g, kind);
}

void RunRecording::poll(Game& g) {
    begin(g);
    inner_.poll(g);
}

void RunRecording::passBegins(Game& g, long number) {
    begin(g);
    inner_.passBegins(g, number);
}

void RunRecording::scenePassEnded(Game& g, long number) {
    begin(g);
    inner_.scenePassEnded(g, number);
}

void RunRecording::gameEnded(Game& g, GameEnd how, int rank) {
    // Every line reaches the file as it is written; it is flushed to the disk once, at the run's end (a
    // tool's run may hold a hundred thousand games).
    write(resultComment(resultOf(g, ++games_, how, rank)));
    inner_.gameEnded(g, how, rank);
}

void RunRecording::delivered(const Game& g, const ReplayEvent& e) {
    begin(g);
    std::string line = (e.byPass ? "p" : "") + std::to_string(e.when) + " ";
    switch (e.kind) {
        case ReplayEvent::Kind::KeyPress:
            line += "key " + replayKeyName(e.key());
            break;
        case ReplayEvent::Kind::Stick:
            line += "stick " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + (e.button ? "1" : "0");
            break;
        case ReplayEvent::Kind::Quit:
            line += "quit";
            break;
        case ReplayEvent::Kind::Practice:
            line += "practice";
            break;
    }
    write(line + "\n");
}

void RunRecording::ended(const Game& g) {
    begin(g);
    if (g.playing) write(resultComment(unfinishedResult(g, ++games_)));
    file_.sync();
}

void RunRecording::idleEnded(const Game& g, std::int64_t passEventDue) {
    begin(g);
    if (passEventDue != ReplayFeed::never) write("p" + std::to_string(passEventDue) + " quit\n");
    ended(g);
}

void RunRecording::stopped(const Game& g, const StopMet* stop) {
    begin(g);
    if (stop && stop->where == StopMet::Where::Pass) {
        // Thrown as the pass was about to begin, before its events: a quit stamped for it ends the run there.
        write("p" + std::to_string(stop->number) + " quit\n");
    } else {
        // A stop at a wait: a replay's quit is taken at the first wait or read of the input at or after its
        // time, so it is stamped with the first whole millisecond after the last wait the run went on from
        // (every read of the input since came at that wait's time). For --stop-at-ms that is at most the
        // stop's own time. A stop right after a scene pass has no such moment: its quit comes at the next
        // one.
        const std::int64_t atMs = lastWaitUs_ / 1000 + 1;
        write(std::to_string(atMs) + " quit\n");
    }
    ended(g);
}

}  // namespace vorlane
