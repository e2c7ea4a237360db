// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host: sleeping until the wall clock catches up with game time, the canvas frame, the page's
// keys and gamepad, the tone schedule handed to Web Audio, and the high-score file kept in the browser's
// storage.
#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <cmath>
#include <utility>

#include "game/game.hpp"
#include "pc/frame.hpp"
#include "replay/recording.hpp"
#include "replay/replay_file.hpp"

// clang-format off
// The page side of the host lives in web/page.js as Module.page; these are the calls into it.
// The frame's pixels are handed over in place, with the rectangles (x, y, w, h) that changed.
EM_JS(void, js_present, (const std::uint32_t* rgba, int width, int height, const int* rects, int count), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height,
                        HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count));
});
EM_JS(int, js_gamepad, (), { return Module.page.gamepad(); });
EM_JS(void, js_sound, (int kind, double startUs, double durationUs, double frequencyHz, double nowUs, double speed), {
    Module.page.sound(kind, startUs, durationUs, frequencyHz, nowUs, speed);
});
EM_JS(void, js_paused, (int paused), { Module.page.paused(paused != 0); });
// A line of the run's recording, which the page keeps in the browser's database as the run goes.
EM_JS(void, js_record, (const char* line), { Module.page.record(UTF8ToString(line)); });
EM_JS(void, js_record_flush, (int scored), { Module.page.recordFlush(scored != 0); });
// clang-format on

namespace vorlane {

namespace {

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr double blinkHalfMs = 266;

// Beyond this far behind the wall clock, the game gives up catching up and carries on from now.
constexpr double maxLagMs = 250;
// Even a game that never has to sleep lets the page draw and take keys this often.
constexpr double yieldEveryMs = 30;
// A fast run reads the wall clock (a call out to the browser, dearer than a few passes) only every so many
// waits: a thousand waits take well under a millisecond, against the 30 ms between turns of the browser.
constexpr int fastWaitsPerClockRead = 1024;

}  // namespace

PageFlags& pageFlags() {
    static PageFlags flags;
    return flags;
}

Prompt promptOf(Stage stage) {
    switch (stage) {
        case Stage::StartUp:
            return Prompt::AnyKey;
        case Stage::ShowTitle:
        case Stage::ShowMenu:
        case Stage::MenuLoop:
        case Stage::ShowHighScores:
            return Prompt::Menu;
        case Stage::LevelChoice:
            return Prompt::LevelChoice;
        case Stage::EnterHighScore:
            return Prompt::NameEntry;
        case Stage::StartGame:
        case Stage::NextRoom:
        case Stage::EnterRoom:
        case Stage::ShowRoom:
        case Stage::RestartRoom:
        case Stage::MainLoop:
        case Stage::ClearRoom:
        case Stage::LoseLife:
        case Stage::GameOver:
        case Stage::StartEscape:
        case Stage::Halftime:
        case Stage::ResumeAfterHalftime:
            return Prompt::InGame;
        case Stage::TextModeExit:
        case Stage::Exit:
            break;
    }
    return Prompt::None;
}

Watch& watch() {
    static Watch w;
    return w;
}

WebHost::WebHost(WebSettings settings, bool replaying) : settings_(settings), replaying_(replaying) {
    rects_.reserve(4 * (DirtyRegion::capacity + 2));
    if (settings_.fast) settings_.silent = true;
}

namespace {

// The first whole millisecond of game time at or after `us`.
std::int64_t dueMs(std::int64_t us) {
    return (us + 999) / 1000;
}

}  // namespace

void WebHost::keyTyped(Key key) {
    if (replaying_) return;  // a replay is the only input of its run
    Typed t;
    t.whenMs = dueMs(clockUs_);
    t.key = key;
    pending_.push_back(t);
}

void WebHost::walkKeyUp(int id, bool holdToWalk) {
    if (replaying_) return;
    // Not while the game is held: a key pressed then is not typed either.
    if (const auto again = walk_.released(id, holdToWalk); again && !pageFlags().held) keyTyped(*again);
}

void WebHost::typeWalkStop(Game& g) {
    walk_.taken();
    g.input.keys.push(holdToWalkStopKey);
    record(std::to_string(g.clockUs / 1000) + " key " + replayKeyName(holdToWalkStopKey));
}

void WebHost::record(const std::string& line) {
    if (!replaying_) js_record(line.c_str());
}

void WebHost::deliverTyped(Game& g) {
    while (!pending_.empty() && pending_.front().whenMs * 1000 <= g.clockUs) {
        const Typed t = pending_.front();
        pending_.pop_front();
        const std::string when = std::to_string(t.whenMs);
        if (t.stick) {
            g.input.stick.x = t.x;
            g.input.stick.y = t.y;
            g.input.stick.button = t.button;
            record(when + " stick " + std::to_string(t.x) + " " + std::to_string(t.y) +
                   (t.button ? " 1" : " 0"));
        } else {
            g.input.keys.push(t.key);  // a key that finds the buffer full is dropped, in a replay of it too
            const std::string name = replayKeyName(t.key);
            record(name.empty() ? "# " + when + " a key the replay format cannot name"
                                : when + " key " + name);
        }
    }
}

bool WebHost::cursorShown(const Screen& s) const {
    return s.cursorVisible && static_cast<long long>(emscripten_get_now() / blinkHalfMs) % 2 == 0;
}

void WebHost::sendArea(const Rect& r) {
    if (r.empty()) return;
    // 0xAARRGGBB becomes the canvas's bytes R, G, B, A.
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * frame_.width);
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::uint32_t p = frame_.pixels[row + static_cast<std::size_t>(x)];
            rgba_[row + static_cast<std::size_t>(x)] =
                (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
        }
    }
    rects_.insert(rects_.end(), {r.x, r.y, r.w, r.h});
}

void WebHost::present(Game& g) {
    Screen& s = g.screen;
    const bool cursorOn = cursorShown(s);
    Overlay overlay{cursorOn, false, {}};
    overlay.caption = captionNow(g);
    const int width = rasterWidth(s);
    rects_.clear();
    if (!presentedOnce_ || wholeRasterDirty(s) || frame_.width != width || frame_.height != rasterHeight ||
        overlay.caption != presentedCaption_) {
        composeFrame(s, overlay, frame_);
        rgba_.resize(frame_.pixels.size());
        sendArea(Rect{0, 0, frame_.width, frame_.height});
    } else {
        // Only what drawing changed, and the cursor where it was and where it is now.
        auto redraw = [&](const Rect& r) {
            if (r.empty()) return;
            composeArea(s, overlay, frame_, r);
            sendArea(r);
        };
        for (const DirtyRect& d : dirtyRects(s)) redraw(Rect{d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
        redraw(cursorShownAt_);
        redraw(cursorArea(s, overlay));
    }
    cursorShownAt_ = cursorArea(s, overlay);
    clearDirtyRects(s);
    presentedOnce_ = true;
    presentedVersion_ = s.version;
    presentedCursor_ = cursorOn;
    presentedCaption_ = overlay.caption;
    if (!rects_.empty())
        js_present(rgba_.data(), frame_.width, frame_.height, rects_.data(),
                   static_cast<int>(rects_.size() / 4));
}

void WebHost::presentIfChanged(Game& g) {
    if (g.screen.version != presentedVersion_ || cursorShown(g.screen) != presentedCursor_ ||
        captionNow(g) != presentedCaption_)
        present(g);
}

std::string WebHost::captionNow(const Game& g) const {
    return pageFlags().captions ? captions_.at(static_cast<double>(g.clockUs)) : std::string();
}

// Inlined in both its callers, the wait's pace and the wake from a hold.
[[gnu::always_inline]] inline void WebHost::takeWatchRequests(const Game& g) {
    Watch& w = watch();
    Watching& policy = watching();
    auto act = [](Watching::Then then) {
        if (then == Watching::Then::Restart) throw SeekBack{};
    };
    if (w.seekToUs) {
        const std::int64_t to = *w.seekToUs;
        w.seekToUs.reset();
        policy.commandGiven();
        act(policy.seekTo(g, to));
    }
    if (w.backAsked) {
        w.backAsked = false;
        policy.commandGiven();
        act(policy.back(g));
    }
    if (w.next >= 0) {
        policy.commandGiven();
        if (w.next == 0)
            policy.nextGame(g);
        else
            policy.nextMan(g);
        w.next = -1;
    }
    if (w.stepAsked) {
        w.stepAsked = false;
        policy.commandGiven();
        policy.step(g);
    }
}

bool WebHost::heldByWatcher() const {
    return replaying_ && watch().paused && !watching().catchingUp() && !watching().stepping();
}

void WebHost::landed(Game& g, Watching::Then then) {
    switch (then) {
        case Watching::Then::Restart:
            throw SeekBack{};
        case Watching::Then::Landed:
            // From here the replay shows itself again, at its pace.
            wallBaseMs_ = -1;
            present(g);
            break;
        case Watching::Then::GoOn:
            break;
    }
}

// Folded into both its callers, the pass begun and the scene pass ended.
[[gnu::always_inline]] inline void WebHost::arrive(Game& g, Moment moment) {
    land(g, moment);
    // Where the game rests (a pass about to begin, a scene pass just ended) a held watcher holds it, as a
    // step done does: what shows is the state at this moment, before the pass runs.
    watching().stepDone(g, moment);
    hold(g);
}

void WebHost::hold(Game& g) {
    if (!pageFlags().held && !heldByWatcher()) return;
    presentIfChanged(g);
    holdTab_ = pageFlags().held != 0;
    if (holdTab_) js_paused(1);
    sleepFor(g, holdTab_ ? 100 : 20, true);
}

void WebHost::sleepFor(Game& g, int ms, bool holding) {
    asleep_ = holding ? Asleep::Hold : Asleep::Pace;
    g.sleep.ms = ms;
}

void WebHost::keepPace(Game& g) {
    if (replaying_) takeWatchRequests(g);
    const bool fast = settings_.fast || seeking();
    if (fast && wallBaseMs_ >= 0 && !pageFlags().held) {
        if (++waitsUnclocked_ < fastWaitsPerClockRead) return;
        waitsUnclocked_ = 0;
    }
    const int percent = replaying_ && !settings_.fast ? watch().speedPercent : settings_.speedPercent;
    const double speed = percent / 100.0;
    double now = emscripten_get_now();
    if (wallBaseMs_ < 0 || percent != pacedPercent_) {
        wallBaseMs_ = now;
        gameBaseUs_ = g.clockUs;
        lastYieldMs_ = now;
        pacedPercent_ = percent;
    }
    // A hidden tab pauses the game: game time stands still until the page is shown again. The watcher of a
    // replay holds it the same way, and may seek or step from there.
    if (pageFlags().held || heldByWatcher()) {
        hold(g);
        return;
    }
    double sleepMs = -1;  // below 0: carry on without giving the browser a turn
    if (fast) {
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
    // stands; frames of waits that do not sleep (catching up, or a fast replay) would never be seen. A seek
    // shows only where it arrives.
    if (!seeking()) presentIfChanged(g);
    sleepFor(g, static_cast<int>(sleepMs), false);
}

void WebHost::takeInput(Game& g) {
    // The gamepad stands in for the joystick where the browser offers one; without one the stick rests
    // centred.
    const int pad = js_gamepad();
    if (pad < 0) return;
    Typed t;
    t.stick = true;
    t.x = pad & 0xFF;
    t.y = (pad >> 8) & 0xFF;
    t.button = ((pad >> 16) & 1) != 0;
    if (t.x == stickX_ && t.y == stickY_ && t.button == stickButton_) return;
    stickX_ = t.x;
    stickY_ = t.y;
    stickButton_ = t.button;
    t.whenMs = dueMs(g.clockUs);
    pending_.push_back(t);
}

// What a wait and a pass begun go on with once any sleep they asked for is over: inlined in both their
// callers, the host call itself and the wake, so that the host call makes no call for it.
[[gnu::always_inline]] inline void WebHost::afterWait(Game& g) {
    nowUs_ = g.clockUs;
    // A replay is the run's only input. Most waits have no gamepad to read: those cost no call out to the
    // browser.
    if (replaying_) return;
    if (pageFlags().gamepads) takeInput(g);
    deliverDue(g);
}

[[gnu::always_inline]] inline void WebHost::afterPassBegins(Game& g, long) {
    if (!inPlay_) {
        inPlay_ = true;
        pageFlags().inPlay = 1;
    }
    walk_.passBegins(g);
}

void WebHost::waited(Game& g, WaitKind kind) {
    forgetSleep(g);
    clockUs_ = g.clockUs;
    // A key wait (the menu, the level prompt, the name entry) or a halftime scene: the man is out of play.
    walk_.waited(kind);
    if ((kind == WaitKind::Poll || kind == WaitKind::ScenePass) && inPlay_) {
        inPlay_ = false;
        pageFlags().inPlay = 0;
    }
    // The page reads these only while the game sleeps, which is in a wait.
    PageFlags& flags = pageFlags();
    flags.prompt = static_cast<std::int32_t>(promptOf(g.stage));
    if (flags.prompt == static_cast<std::int32_t>(Prompt::InGame) && !replaying_) flags.gameStarted = 1;
    if (replaying_) land(g, kind == WaitKind::Poll ? Moment::IdlePoll : Moment::OtherWait);
    if (replaying_ && kind == WaitKind::Poll) watching().stepDone(g, Moment::IdlePoll);
    keepPace(g);
    if (asleep_ != Asleep::No) {
        after_ = After::Wait;
        return;
    }
    afterWait(g);
}

void WebHost::passBegins(Game& g, long number) {
    forgetSleep(g);
    if (replaying_) arrive(g, Moment::PassBegin);
    if (asleep_ != Asleep::No) {
        after_ = After::PassBegins;
        afterPass_ = number;
        return;
    }
    afterPassBegins(g, number);
}

void WebHost::scenePassEnded(Game& g, long) {
    forgetSleep(g);
    if (replaying_) arrive(g, Moment::ScenePassEnd);
}

void WebHost::scheduled(const SoundEntry& entry) {
    captions_.scheduled(entry);
    if (settings_.silent || seeking()) return;
    js_sound(static_cast<int>(entry.kind), entry.startUs, entry.durationUs, entry.frequencyHz,
             static_cast<double>(nowUs_), settings_.speedPercent / 100.0);
}

void WebHost::gameEnded(Game& g, GameEnd how, int rank) {
    if (replaying_) {
        watching().gameEnded();
        return;
    }
    std::string line = resultComment(resultOf(g, ++gamesEnded_, how, rank));
    while (!line.empty() && line.back() == '\n') line.pop_back();
    record(line);
    js_record_flush(rank > 0 ? 1 : 0);
}

void WebHost::woke(Game& g) {
    const Asleep was = std::exchange(asleep_, Asleep::No);
    if (was == Asleep::Hold) {
        // The hold goes on while the tab is hidden or the watcher holds the game; the watcher may seek or
        // step from here.
        if (replaying_) takeWatchRequests(g);
        presentIfChanged(g);
        if (pageFlags().held || heldByWatcher()) {
            sleepFor(g, holdTab_ ? 100 : 20, true);
            return;
        }
        if (holdTab_) js_paused(0);
        const double now = emscripten_get_now();
        wallBaseMs_ = now;
        gameBaseUs_ = g.clockUs;
        lastYieldMs_ = now;
    } else if (was == Asleep::Pace) {
        lastYieldMs_ = emscripten_get_now();
    }
    switch (std::exchange(after_, After::Nothing)) {
        case After::Wait:
            afterWait(g);
            break;
        case After::PassBegins:
            afterPassBegins(g, afterPass_);
            break;
        case After::Nothing:
            break;
    }
}

}  // namespace vorlane
