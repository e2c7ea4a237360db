// SPDX-License-Identifier: GPL-3.0-or-later
// The page's program: reads the few words the page passes (a replay, its stop options, the speed), runs the
// game from start-up (its high-score file kept by the host in the browser), and answers the page's questions
// about the run (its state, the text grid, whether it has ended).
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/dumps.hpp"
#include "cli/options.hpp"
#include "driver/run.hpp"
#include "hosts/web/web_host.hpp"
#include "pc/speaker_wave.hpp"
#include "replay/recording.hpp"
#include "replay/replay_file.hpp"
#include "replay/run_host.hpp"
#include "scoring/high_scores.hpp"

// clang-format off
EM_JS(void, js_finished, (const char* status), { Module.page.finished(JSON.parse(UTF8ToString(status))); });
// The page's clock as the player reads it ("2026-12-23 21:40:05"), for the recording's first lines.
EM_JS(char*, js_local_time, (), {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    const s = d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + two(d.getHours()) +
              ":" + two(d.getMinutes()) + ":" + two(d.getSeconds());
    const p = _malloc(s.length + 1);
    stringToUTF8(s, p, s.length + 1);
    return p;
});
EM_JS(void, js_record_text, (const char* text), { Module.page.record(UTF8ToString(text)); });
// The game gives the browser the thread: vorlane_wake comes once `ms` milliseconds have passed, or after one
// turn of the event loop for 0 (a timer of 0 ms waits 4 ms once timers nest).
EM_JS(void, js_sleep, (int ms), {
    if (ms > 0) setTimeout(function() { _vorlane_wake(); }, ms); else Module.page.yieldTurn(function() { _vorlane_wake(); });
});
// clang-format on

namespace {

using namespace vorlane;

// One run per page: the page asks about it through the exported functions below.
struct Run {
    std::unique_ptr<WebHost> host;
    // The page's host, fed from the replay when there is one; its calls into the page's host are direct.
    std::unique_ptr<RunHostOver<WebHost>> replaying;
    std::unique_ptr<Game> game;
    // The game played, suspended while the host sleeps; freed before the game whose frames it holds.
    std::optional<Task<void>> playing;
    std::string ending = "running";  // then "exit", "quit", "stopped", "unreachable" or "failure"
    std::string message;
    std::string answer;  // the text last handed to the page
};
Run run_;

// What the program was started with, for every run a seek back begins again.
struct Program {
    std::optional<Replay> replay;
    bool replaying = false;
    RunLimits limits;
    WebSettings settings;
    // The run has ended and a watched replay stays on its last picture, looking now and then for a seek back.
    bool lingering = false;
};
Program program_;

// How the page wants a run of the player's own to start (from its settings and the gamepads it sees), given
// before the program starts; a replay's run starts as the replay says.
StartSettings pageStart_;

// The table the run finds in the browser: what is stored, or the default table that replaces a missing or
// damaged one at start-up.
HighScoreTable tableInStorage(Game& g) {
    std::optional<HighScoreTable> table;
    try {
        if (const auto file = g.host.storage().load(g.highScorePath, highScoreFileMaxBytes))
            table = parseHighScores(file->bytes);
    } catch (const StorageFailure&) {
        // Start-up says so itself; the recording notes the table the game will make.
    }
    return table ? *table : *parseHighScores(formatHighScores(defaultHighScores()));
}

// The first lines of the run's recording: what the run is, the table it found, and how it started, this last
// also in the lines a replay reads.
std::string recordingStart(Game& g) {
    const bool keyboard = g.start.keyboardControl.value_or(0) == 1;
    const bool sound = g.start.soundOn.value_or(1) == 1;
    char* started = js_local_time();
    const std::string control = keyboard ? "keyboard" : "joystick";
    const std::string soundWord = sound ? "on" : "off";
    std::string h = recordingHeader(started, "sound=" + soundWord + " control=" + control, tableInStorage(g));
    std::free(started);
    return h + "0 control " + control + "\n0 sound " + soundWord;
}

std::string statusJson() {
    std::string o = "{\"ending\": " + jsonString(run_.ending) + ", \"message\": " + jsonString(run_.message);
    if (run_.game) {
        o += ", \"replay\": " + std::string(run_.host->replaying() ? "true" : "false");
        o += ", \"pendingKeys\": " + std::to_string(run_.host->pendingKeys());
        o += ", \"bufferedKeys\": " + std::to_string(run_.game->input.keys.count);
    }
    return o + "}";
}

void finish(const std::string& ending, const std::string& message = "") {
    run_.ending = ending;
    run_.message = message;
    if (run_.host && run_.game) run_.host->present(*run_.game);
    js_finished(statusJson().c_str());
}

void playOn();

// A fresh run from program start, played until it first sleeps.
void beginRun() {
    run_.playing.reset();
    run_.game.reset();
    run_.replaying.reset();
    run_.host = std::make_unique<WebHost>(program_.settings, program_.replaying);
    run_.replaying = std::make_unique<RunHostOver<WebHost>>(*run_.host, program_.replay, program_.limits);
    // A replay's run starts as the replay says, the player's own as the page's settings say.
    run_.game = newRunGame(*run_.replaying, pageStart_);
    // Each run of a replay starts as a fresh headless run does, without a high-score table: the host made
    // again for it keeps the run's files in a memory of its own.
    if (!program_.replaying) js_record_text(recordingStart(*run_.game).c_str());
    playOn();
}

// How a run that has ended leaves the page.
void runEnded(const std::string& ending) {
    // A search that ran to the end of the recording found nothing: the run goes back where it began.
    if (program_.replaying && !program_.settings.fast && watching().runEnded() == Watching::Then::Restart) {
        beginRun();
        return;
    }
    finish(ending);
    if (!program_.replaying || program_.settings.fast) return;
    // A watched replay that has ended stays on its last picture; a seek back plays it again to there.
    program_.lingering = true;
    js_sleep(50);
}

// A watched replay that has ended looks for a seek back or a step back, which plays it again from the start.
void linger() {
    Watch& w = watch();
    Game& g = *run_.game;
    const bool again = (w.seekToUs && watching().seekTo(g, *w.seekToUs) == Watching::Then::Restart) ||
                       (w.backAsked && watching().back(g) == Watching::Then::Restart);
    w.seekToUs.reset();
    w.backAsked = false;
    if (!again) {
        js_sleep(50);
        return;
    }
    program_.lingering = false;
    run_.ending = "running";
    beginRun();
}

// Plays the run on: from its start, or from where it suspended once its host has slept, until it asks to
// sleep again (the browser then has the thread until vorlane_wake) or ends.
void playOn() {
    Game& g = *run_.game;
    std::string ending;
    try {
        if (!run_.playing) {
            run_.playing.emplace(play(g));
        } else if (run_.playing->done() || !g.sleep.resumeAt) {
            return;  // a wake with nothing asleep: the run has ended already
        } else {
            g.sleep.ms = -1;
            run_.host->woke(g);
            if (g.sleep.ms < 0) g.sleep.resume();
        }
        if (!run_.playing->done()) {
            js_sleep(g.sleep.ms);
            return;
        }
        now(std::move(*run_.playing));
        ending = "exit";
    } catch (const SeekBack&) {
        beginRun();
        return;
    } catch (const QuitRequested&) {
        ending = "quit";
    } catch (const StopUnreachable& stop) {
        finish("unreachable", stop.message);
        return;
    } catch (const RunStopped&) {
        ending = "stopped";
    } catch (const std::exception& e) {
        finish("failure", e.what());
        return;
    }
    runEnded(ending);
}

}  // namespace

extern "C" {

// A sleep the game or the ended replay asked for is over.
EMSCRIPTEN_KEEPALIVE void vorlane_wake() {
    if (program_.lingering)
        linger();
    else if (run_.game)
        playOn();
}

// A key typed in the page: `second` is 0 for a character, else the scan-code character of an extended key.
EMSCRIPTEN_KEEPALIVE void vorlane_key(int first, int second) {
    if (!run_.host) return;
    run_.host->keyTyped(second == 0 ? Key::character(static_cast<char>(first))
                                    : Key::extended(static_cast<char>(second)));
}

// The same JSON as the headless run's state dump.
EMSCRIPTEN_KEEPALIVE const char* vorlane_state_json() {
    run_.answer = run_.game ? stateJson(*run_.game) : "null";
    return run_.answer.c_str();
}

// The text grid now showing, 25 lines; code page 437 bytes above 127 come over as \u00XX escapes in JSON.
EMSCRIPTEN_KEEPALIVE const char* vorlane_text() {
    run_.answer = run_.game ? jsonString(textDump(*run_.game)) : "null";
    return run_.answer.c_str();
}

// The name a replay file gives a key ("a", "Enter", "PgDn"), so that the page can tell what a key became.
EMSCRIPTEN_KEEPALIVE const char* vorlane_key_name(int first, int second) {
    run_.answer = replayKeyName(second == 0 ? Key::character(static_cast<char>(first))
                                            : Key::extended(static_cast<char>(second)));
    return run_.answer.c_str();
}

// The watcher's transport: 0 pause (value 1) or go on (0), 1 speed in percent, 2 one pass forward, 3 go to
// the game time `value` ms, 4 on to the next game, 5 on to the next lost man.
EMSCRIPTEN_KEEPALIVE void vorlane_watch(int command, double value) {
    Watch& w = watch();
    switch (command) {
        case 0:
            w.paused = value != 0;
            break;
        case 1:
            w.speedPercent = std::clamp(static_cast<int>(value), 25, 1600);
            break;
        case 2:
            w.stepAsked = true;
            break;
        case 3:
            w.seekToUs = static_cast<std::int64_t>(std::max(0.0, value)) * 1000;
            break;
        case 4:
            w.next = 0;
            break;
        case 5:
            w.next = 1;
            break;
        case 6:
            w.backAsked = true;
            break;
        default:
            break;
    }
}

// Game time (ms) and main-loop passes so far, for the watcher's strip.
EMSCRIPTEN_KEEPALIVE double vorlane_clock_ms() {
    return run_.game ? static_cast<double>(run_.game->clockUs / 1000) : 0;
}
EMSCRIPTEN_KEEPALIVE double vorlane_passes() {
    return run_.game ? static_cast<double>(run_.game->passes) : 0;
}

// What the watcher's strip shows of the game's input: the last key the game read and the joystick.
EMSCRIPTEN_KEEPALIVE const char* vorlane_input_text() {
    if (!run_.game) return "";
    const Game& g = *run_.game;
    std::string key;
    for (const char c : g.state.lastKey)
        key += (c >= 32 && c < 127) ? std::string(1, c) : "^" + std::to_string(c);
    run_.answer = "key " + (key.empty() ? std::string("-") : key) + "  stick " +
                  std::to_string(g.input.stick.x) + " " + std::to_string(g.input.stick.y) +
                  (g.input.stick.button ? " fire" : "");
    return run_.answer.c_str();
}

// The speaker's filters at the audio graph's sample rate, the same the window plays through, so that the page
// sounds like it: `small` 1 for the small speaker, 0 for the bare wave. Each section's b0, b1, b2, a1, a2
// (a0 being 1), in the order the wave meets them.
EMSCRIPTEN_KEEPALIVE const double* vorlane_speaker_filter(int small, double sampleRate) {
    static double coefficients[SpeakerModel::sectionCount * 5];
    const SpeakerModel model(small ? SpeakerKind::Small : SpeakerKind::Raw, sampleRate);
    for (int i = 0; i < SpeakerModel::sectionCount; ++i) {
        const Biquad& s = model.section(i);
        const double c[5] = {s.b0, s.b1, s.b2, s.a1, s.a2};
        std::copy(c, c + 5, coefficients + 5 * i);
    }
    return coefficients;
}
// The same filters' gain at a frequency, for a look from outside at what the page's graph does.
EMSCRIPTEN_KEEPALIVE double vorlane_speaker_gain(int small, double hz, double sampleRate) {
    return SpeakerModel(small ? SpeakerKind::Small : SpeakerKind::Raw, sampleRate).gainAt(hz, sampleRate);
}

// What the watcher's strip shows in place of the pass: the end of the recording once it has played to it
// (as the watching policy decides), else nothing.
EMSCRIPTEN_KEEPALIVE const char* vorlane_watch_end_text() {
    return watching().atEnd() ? endOfRecordingText : "";
}

// How many runs the page's database keeps besides those that put a score in the table.
EMSCRIPTEN_KEEPALIVE int vorlane_runs_kept() {
    return static_cast<int>(runsKept);
}

// A walking or climbing key pressed (`down` 1, not a repeat) or let go (0), for hold-to-walk: `id` the page's
// number for the key (its place on the keyboard, or a direction of the touch pad), `first` and `second` the
// PC key it types, as for vorlane_key; `holdToWalk` 1 when the setting is on for this key.
EMSCRIPTEN_KEEPALIVE void vorlane_walk_key(int id, int down, int first, int second, int holdToWalk) {
    if (!run_.host) return;
    if (down)
        run_.host->walkKeyDown(id, second == 0 ? Key::character(static_cast<char>(first))
                                               : Key::extended(static_cast<char>(second)));
    else
        run_.host->walkKeyUp(id, holdToWalk != 0);
}

// The page lost the focus: keys held then are never reported let go.
EMSCRIPTEN_KEEPALIVE void vorlane_walk_focus_lost(int holdToWalk) {
    if (run_.host) run_.host->walkFocusLost(holdToWalk != 0);
}

// How a run of the player's own starts: `keyboardControl` 1 keyboard, 0 joystick; `soundOn` 1 on, 0 off;
// -1 leaves the game's own default. Called before the program starts.
EMSCRIPTEN_KEEPALIVE void vorlane_start_settings(int keyboardControl, int soundOn) {
    if (keyboardControl >= 0) pageStart_.keyboardControl = keyboardControl;
    if (soundOn >= 0) pageStart_.soundOn = soundOnValue(soundOn == 1);
}

// Where the page writes what it tells the game without being asked (the tab hidden, a gamepad seen).
EMSCRIPTEN_KEEPALIVE PageFlags* vorlane_page_flags() {
    return &pageFlags();
}

EMSCRIPTEN_KEEPALIVE const char* vorlane_status_json() {
    run_.answer = statusJson();
    return run_.answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    std::string error;
    // The page passes the desktop's own words: --replay, the stop options, --speed, --mute, and --fast.
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        finish("failure", error);
        return 0;
    }

    if (!options->replayPath.empty()) {
        program_.replay = readReplay(options->replayPath, error);
        if (!program_.replay) {
            finish("failure", error);
            return 0;
        }
    }
    program_.replaying = program_.replay.has_value();
    // Like the headless run, a replay's run has no player: with no stop option it ends 10 s of game time
    // after its input ran out.
    program_.limits = RunLimits::from(*options, program_.replaying);
    program_.settings.speedPercent = options->speedPercent;
    program_.settings.fast = options->fast;
    program_.settings.silent = options->mute;

    // A watched replay runs again from program start for every seek back, to the game time asked for. A
    // search for the next game or lost man looks no further than 10 s past its last event.
    if (program_.replay) watching().setInputEnd(inputEndOf(*program_.replay));
    beginRun();
    // The game goes on from the browser's event loop, each time a sleep it asked for is over.
    return 0;
}
