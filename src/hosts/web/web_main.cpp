// The page's program: reads the few words the page passes (a replay, its stop options, the speed), puts the
// stored high-score file where the game reads it, runs the game from start-up, and answers the page's
// questions about the run (its state, the text grid, whether it has ended).
#include <emscripten.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/dumps.hpp"
#include "cli/options.hpp"
#include "cli/replay.hpp"
#include "driver/run.hpp"
#include "hosts/replaying.hpp"
#include "hosts/web/web_host.hpp"

// The EM_JS bodies are JavaScript, which the C++ layout would break: the formatter leaves them be.
// clang-format off
EM_JS(char*, js_load_file, (const char* name), {
    const s = Module.page.loadFile(UTF8ToString(name));
    if (s === null || s === undefined) return 0;
    const p = _malloc(s.length + 1);
    for (let i = 0; i < s.length; i++) HEAPU8[p + i] = s.charCodeAt(i) & 255;
    HEAPU8[p + s.length] = 0;
    return p;
});
EM_JS(void, js_finished, (const char* status), { Module.page.finished(JSON.parse(UTF8ToString(status))); });
// clang-format on

namespace {

using namespace vorlane;

// One run per page: the page asks about it through the exported functions below.
struct Run {
    std::unique_ptr<WebHost> host;
    std::unique_ptr<ReplayingHost> replaying;  // the page's host, fed from the replay when there is one
    std::unique_ptr<Game> game;
    std::string ending = "running";  // then "exit", "quit", "stopped" or "failure"
    std::string message;
    std::string answer;  // the text last handed to the page
};
Run run_;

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

}  // namespace

extern "C" {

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

    std::optional<Replay> replay;
    if (!options->replayPath.empty()) {
        replay = readReplay(options->replayPath, error);
        if (!replay) {
            finish("failure", error);
            return 0;
        }
    }
    const bool replaying = replay.has_value();
    // Like the headless run, a replay's run has no player: with no stop option it ends 10 s of game time
    // after its input ran out.
    const RunLimits limits = RunLimits::from(*options, replaying);
    WebSettings settings;
    settings.speedPercent = options->speedPercent;
    settings.fast = options->fast;
    settings.silent = options->mute;
    run_.host = std::make_unique<WebHost>(settings, replaying);
    run_.replaying = std::make_unique<ReplayingHost>(*run_.host, std::move(replay), limits);
    run_.game = std::make_unique<Game>(*run_.replaying);
    if (const auto start = run_.replaying->start()) run_.game->start = *start;

    // The player's high-score file is kept by the browser; a replay starts, as a fresh headless run does,
    // without one.
    if (!replaying) {
        if (char* bytes = js_load_file(run_.game->highScorePath.c_str())) {
            std::ofstream(run_.game->highScorePath, std::ios::binary) << bytes;
            std::free(bytes);
        }
    }

    try {
        vorlane::run(*run_.game);
        finish("exit");
    } catch (const QuitRequested&) {
        finish("quit");
    } catch (const RunStopped&) {
        finish("stopped");
    } catch (const std::exception& e) {
        finish("failure", e.what());
    }
    return 0;
}
