// The browser host: sleeping until the wall clock catches up with game time, the canvas frame, the page's
// keys and gamepad, the tone schedule handed to Web Audio, and the high-score file kept in the browser's
// storage.
#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "game/game.hpp"
#include "platform/picture.hpp"

// The page side of the host lives in web/page.js as Module.page; these are the calls into it.
// The EM_JS bodies are JavaScript, which the C++ layout would break: the formatter leaves them be.
// clang-format off
EM_JS(void, js_present, (const std::uint8_t* rgba, int width, int height), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4)), width, height);
});
EM_JS(int, js_gamepad, (), { return Module.page.gamepad(); });
EM_JS(void, js_sound, (int kind, double startUs, double durationUs, double frequencyHz, double nowUs, double speed), {
    Module.page.sound(kind, startUs, durationUs, frequencyHz, nowUs, speed);
});
EM_JS(void, js_paused, (int paused), { Module.page.paused(paused != 0); });
// Gives the browser one turn and comes straight back: a timer of 0 ms waits 4 ms once timers nest.
EM_JS(void, js_yield, (), { return Asyncify.handleSleep(function(wakeUp) { Module.page.yieldTurn(wakeUp); }); });
// The file's bytes go over one character per byte, so the names' code page 437 bytes survive as they are.
EM_JS(void, js_save_file, (const char* name, const std::uint8_t* bytes, int length), {
    let s = "";
    for (let i = 0; i < length; i++) s += String.fromCharCode(HEAPU8[bytes + i]);
    Module.page.saveFile(UTF8ToString(name), s);
});
// clang-format on

namespace vorlane {

namespace {

// The canvas is always 640 x 400: a graphics pixel is 2 x 2 of it, a text-screen pixel 1 x 2.
constexpr int frameWidth = 640;
constexpr int frameHeight = 400;

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr double blinkHalfMs = 266;

// Beyond this far behind the wall clock, the game gives up catching up and carries on from now.
constexpr double maxLagMs = 250;
// Even a game that never has to sleep lets the page draw and take keys this often.
constexpr double yieldEveryMs = 30;
// A fast run reads the wall clock (a call out to the browser, dearer than a pass) only every so many waits.
constexpr int fastWaitsPerClockRead = 64;

}  // namespace

PageFlags& pageFlags() {
    static PageFlags flags;
    return flags;
}

WebHost::WebHost(WebSettings settings, bool replaying)
    : settings_(settings),
      replaying_(replaying),
      frame_(static_cast<std::size_t>(frameWidth * frameHeight * 4), 0) {
    if (settings_.fast) settings_.silent = true;
    if (settings_.speedPercent < 25) settings_.speedPercent = 25;
    if (settings_.speedPercent > 400) settings_.speedPercent = 400;
}

void WebHost::keyTyped(Key key) {
    if (replaying_) return;  // a replay is the only input of its run
    pending_.push_back(key);
}

bool WebHost::cursorShown(const Screen& s) const {
    return s.cursorVisible && static_cast<long long>(emscripten_get_now() / blinkHalfMs) % 2 == 0;
}

void WebHost::present(const Game& g) {
    const Screen& s = g.screen;
    const bool cursorOn = cursorShown(s);
    composeFrame(s, Overlay{cursorOn, false, {}}, picture_);
    scaledBytes(picture_, frameWidth / picture_.width, frameHeight / picture_.height, 4, frame_);
    presentedVersion_ = s.version;
    presentedCursor_ = cursorOn;
    js_present(frame_.data(), frameWidth, frameHeight);
}

void WebHost::presentIfChanged(const Game& g) {
    if (g.screen.version != presentedVersion_ || cursorShown(g.screen) != presentedCursor_) present(g);
}

void WebHost::keepPace(const Game& g) {
    if (settings_.fast && wallBaseMs_ >= 0 && !pageFlags().held) {
        if (++waitsUnclocked_ < fastWaitsPerClockRead) return;
        waitsUnclocked_ = 0;
    }
    const double speed = settings_.speedPercent / 100.0;
    double now = emscripten_get_now();
    if (wallBaseMs_ < 0) {
        wallBaseMs_ = now;
        gameBaseUs_ = g.clockUs;
        lastYieldMs_ = now;
    }
    // A hidden tab pauses the game: game time stands still until the page is shown again.
    if (pageFlags().held) {
        presentIfChanged(g);
        js_paused(1);
        while (pageFlags().held) emscripten_sleep(100);
        js_paused(0);
        now = emscripten_get_now();
        wallBaseMs_ = now;
        gameBaseUs_ = g.clockUs;
        lastYieldMs_ = now;
        return;
    }
    double sleepMs = -1;  // below 0: carry on without giving the browser a turn
    if (settings_.fast) {
        if (now - lastYieldMs_ >= yieldEveryMs) sleepMs = 0;
    } else {
        const double targetMs = wallBaseMs_ + static_cast<double>(g.clockUs - gameBaseUs_) / 1000.0 / speed;
        if (now > targetMs + maxLagMs) {
            wallBaseMs_ = now;
            gameBaseUs_ = g.clockUs;
        }
        if (targetMs > now)
            sleepMs = std::ceil(targetMs - now);
        else if (now - lastYieldMs_ >= yieldEveryMs)
            sleepMs = 0;
    }
    if (sleepMs < 0) return;
    // The frame goes to the page just before the browser gets its turn, so that it paints the game as it
    // stands; frames of waits that do not sleep (catching up, or a fast replay) would never be seen.
    presentIfChanged(g);
    if (sleepMs > 0)
        emscripten_sleep(static_cast<unsigned>(sleepMs));
    else
        js_yield();
    lastYieldMs_ = emscripten_get_now();
}

void WebHost::takeInput(Game& g) {
    if (replaying_ || !pageFlags().gamepads) return;
    // The gamepad stands in for the joystick where the browser offers one; without one the stick rests
    // centred.
    const int pad = js_gamepad();
    if (pad >= 0) {
        g.input.stick.x = pad & 0xFF;
        g.input.stick.y = (pad >> 8) & 0xFF;
        g.input.stick.button = ((pad >> 16) & 1) != 0;
    }
}

void WebHost::waited(Game& g, WaitKind) {
    keepPace(g);
    nowUs_ = g.clockUs;
    takeInput(g);
}

void WebHost::poll(Game& g) {
    for (const Key& k : pending_) g.input.keys.push(k);  // a key that finds the buffer full is dropped
    pending_.clear();
}

void WebHost::passBegins(Game&, long) {}

void WebHost::scenePassEnded(Game&, long) {}

void WebHost::scheduled(const SoundEntry& entry) {
    if (settings_.silent) return;
    js_sound(static_cast<int>(entry.kind), entry.startUs, entry.durationUs, entry.frequencyHz,
             static_cast<double>(nowUs_), settings_.speedPercent / 100.0);
}

void WebHost::fileSaved(const std::string& path) {
    if (replaying_) return;  // a replay's run keeps its scores to itself
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string s = bytes.str();
    js_save_file(path.c_str(), reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<int>(s.size()));
}

}  // namespace vorlane
