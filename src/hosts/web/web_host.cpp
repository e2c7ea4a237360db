// The browser host: sleeping until the wall clock catches up with game time, the canvas frame, the page's keys
// and gamepad, the tone schedule handed to Web Audio, and the high-score file kept in the browser's storage.
#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <array>
#include <cmath>

#include "platform/font.hpp"
#include "play/game.hpp"

// The page side of the host lives in web/page.js as Module.page; these are the calls into it.
EM_JS(void, js_present, (const std::uint8_t* rgba, int width, int height), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4)), width, height);
});
EM_JS(int, js_gamepad, (), { return Module.page.gamepad(); });
EM_JS(int, js_hidden, (), { return Module.page.hidden() ? 1 : 0; });
EM_JS(void, js_sound, (int kind, double startUs, double durationUs, double frequencyHz, double nowUs, double speed), {
    Module.page.sound(kind, startUs, durationUs, frequencyHz, nowUs, speed);
});
EM_JS(void, js_paused, (int paused), { Module.page.paused(paused != 0); });

namespace vorlane {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The 16 colours of the PC palette; colour 0 of the raster shows as one of them.
constexpr std::array<Rgb, 16> pcColours{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
constexpr Rgb cyan{0x55, 0xFF, 0xFF};
constexpr Rgb magenta{0xFF, 0x55, 0xFF};
constexpr Rgb white{0xFF, 0xFF, 0xFF};
constexpr Rgb textGrey{0xAA, 0xAA, 0xAA};

// The canvas is always 640 x 400: a graphics pixel is 2 x 2 of it, a text-screen pixel 1 x 2.
constexpr int frameWidth = 640;
constexpr int frameHeight = 400;

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr double blinkHalfMs = 266;

// Beyond this far behind the wall clock, the game gives up catching up and carries on from now.
constexpr double maxLagMs = 250;
// Even a game that never has to sleep lets the page draw and take keys this often.
constexpr double yieldEveryMs = 30;

void put(std::vector<std::uint8_t>& frame, int x, int y, const Rgb& c) {
    const auto i = static_cast<std::size_t>((y * frameWidth + x) * 4);
    frame[i] = c[0];
    frame[i + 1] = c[1];
    frame[i + 2] = c[2];
    frame[i + 3] = 0xFF;
}

void composeGraphics(const Screen& s, bool cursorOn, std::vector<std::uint8_t>& frame) {
    const std::array<Rgb, 4> palette{pcColours[static_cast<std::size_t>(s.backgroundColour & 15)], cyan, magenta,
                                     white};
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const Rgb& c = palette[static_cast<std::size_t>(s.pixel(x, y) & 3)];
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) put(frame, 2 * x + dx, 2 * y + dy, c);
        }
    // The text cursor, drawn over the picture (never into the raster) as a line under its cell.
    if (cursorOn && s.cursorVisible && s.cursorRow >= 1 && s.cursorRow <= textRows && s.cursorColumn >= 1 &&
        s.cursorColumn <= graphicsColumns) {
        const int y = 8 * (s.cursorRow - 1) + 7;
        for (int x = 8 * (s.cursorColumn - 1); x < 8 * s.cursorColumn; ++x)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) put(frame, 2 * x + dx, 2 * y + dy, white);
    }
}

// While the text screen is being written it stays dark.
void composeText(const Screen& s, bool cursorOn, std::vector<std::uint8_t>& frame) {
    const Rgb black = pcColours[0];
    for (int row = 0; row < textRows; ++row)
        for (int col = 0; col < textScreenColumns; ++col) {
            const auto ch = static_cast<unsigned char>(s.textCells[static_cast<std::size_t>(row * textScreenColumns + col)]);
            const auto& rows = glyph(s.textScreenVisible ? ch : ' ');
            const bool cursorHere = s.textScreenVisible && cursorOn && s.cursorVisible && s.cursorRow == row + 1 &&
                                    s.cursorColumn == col + 1;
            for (int gy = 0; gy < 8; ++gy) {
                std::uint8_t bits = rows[static_cast<std::size_t>(gy)];
                if (cursorHere && gy == 7) bits = 0xFF;
                for (int gx = 0; gx < 8; ++gx) {
                    const Rgb& c = (bits & (0x80 >> gx)) ? textGrey : black;
                    const int x = col * 8 + gx;
                    const int y = (row * 8 + gy) * 2;
                    put(frame, x, y, c);
                    put(frame, x, y + 1, c);
                }
            }
        }
}

}  // namespace

WebHost::WebHost(std::optional<Replay> replay, RunLimits limits, WebSettings settings)
    : limits_(limits), settings_(settings), frame_(static_cast<std::size_t>(frameWidth * frameHeight * 4), 0) {
    if (replay) feed_.emplace(std::move(*replay));
    if (settings_.fast) settings_.silent = true;
    if (settings_.speedPercent < 25) settings_.speedPercent = 25;
    if (settings_.speedPercent > 400) settings_.speedPercent = 400;
}

void WebHost::keyTyped(Key key) {
    if (feed_) return;  // a replay is the only input of its run
    pending_.push_back(key);
}

bool WebHost::cursorShown(const Screen& s) const {
    return s.cursorVisible && static_cast<long long>(emscripten_get_now() / blinkHalfMs) % 2 == 0;
}

void WebHost::present(const Game& g) {
    const Screen& s = g.screen;
    const bool cursorOn = cursorShown(s);
    if (s.mode == ScreenMode::Text)
        composeText(s, cursorOn, frame_);
    else
        composeGraphics(s, cursorOn, frame_);
    presentedVersion_ = s.version;
    presentedCursor_ = cursorOn;
    js_present(frame_.data(), frameWidth, frameHeight);
}

void WebHost::presentIfChanged(const Game& g) {
    if (g.screen.version != presentedVersion_ || cursorShown(g.screen) != presentedCursor_) present(g);
}

void WebHost::keepPace(const Game& g) {
    const double speed = settings_.speedPercent / 100.0;
    double now = emscripten_get_now();
    if (wallBaseMs_ < 0) {
        wallBaseMs_ = now;
        gameBaseUs_ = g.clockUs;
        lastYieldMs_ = now;
    }
    // A hidden tab pauses the game: game time stands still until the page is shown again.
    if (js_hidden()) {
        presentIfChanged(g);
        js_paused(1);
        while (js_hidden()) emscripten_sleep(100);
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
    emscripten_sleep(static_cast<unsigned>(sleepMs));
    lastYieldMs_ = emscripten_get_now();
}

void WebHost::takeInput(Game& g) {
    if (feed_) return;
    // The gamepad stands in for the joystick where the browser offers one; without one the stick rests centred.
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
    limits_.atWait(g, feed_ ? &*feed_ : nullptr);
    if (feed_) feed_->deliverDue(g);
}

void WebHost::poll(Game& g) {
    if (feed_) {
        feed_->deliverDue(g);
        return;
    }
    for (const Key& k : pending_) g.input.keys.push(k);  // a key that finds the buffer full is dropped
    pending_.clear();
}

void WebHost::passBegins(Game& g, long number) {
    limits_.atPassBegin(g, number);
    if (feed_) feed_->deliverForPass(g, number);
}

void WebHost::scenePassEnded(Game&, long number) { limits_.atScenePassEnd(number); }

void WebHost::scheduled(const SoundEntry& entry) {
    if (settings_.silent) return;
    js_sound(static_cast<int>(entry.kind), entry.startUs, entry.durationUs, entry.frequencyHz,
             static_cast<double>(nowUs_), settings_.speedPercent / 100.0);
}

}  // namespace vorlane
