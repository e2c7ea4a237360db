// The window host: sleeps until the wall clock reaches game time, takes in keys and the joystick, shows the
// screen when it changed, plays the sound schedule, records or replays input, and keeps its own keys (full
// screen, screenshot, pause) from the game.
#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "game/game.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/sdl/display.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/recorder.hpp"
#include "hosts/sdl/speaker.hpp"
#include "hosts/sdl/wall_clock.hpp"

namespace vorlane {

namespace {

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr std::int64_t blinkHalfUs = 266'000;

// The SDL subsystems the window needs, given back when the host goes (after everything that uses them).
struct SdlSubsystems {
    Uint32 flags = 0;
    bool init(Uint32 wanted) {
        if (SDL_InitSubSystem(wanted) != 0) return false;
        flags |= wanted;
        return true;
    }
    ~SdlSubsystems() {
        if (flags) SDL_QuitSubSystem(flags);
    }
};

std::string nextScreenshotName() {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vorlane-%03d.bmp", n);
        std::error_code ec;
        if (!std::filesystem::exists(name, ec)) return name;
    }
}

class SdlHost final : public Host {
  public:
    SdlHost(const Options& options, bool replaying, WindowTime* time)
        : options_(options), replaying_(replaying), time_(time ? time : &realTime_) {}

    bool open(std::string& error);

    void waited(Game& g, WaitKind kind) override;
    void poll(Game&) override {}
    void passBegins(Game&, long) override {}
    void scenePassEnded(Game&, long) override {}
    SoundSink* soundSink() override { return speakerOpen_ ? &speaker_ : nullptr; }
    Storage& storage() override { return storage_; }
    void failed(const std::string& message) override;

  private:
    bool paused() const { return userPaused_ || focusPaused_; }
    void sleepUntilDue(Game& g);
    void waitForEvents(Game& g, std::int64_t us);
    void drainEvents(Game& g);
    void handle(Game& g, const SDL_Event& e);
    void setPause(bool& which, bool on);
    void takeStick(Game& g);
    void presentIfChanged(const Game& g);
    void adoptIcon(const Game& g);
    [[noreturn]] void quit(const Game& g);
    std::int64_t untilBlink(const Game& g, std::int64_t nowUs) const;

    std::int64_t now() const { return time_->nowUs(); }

    SdlSubsystems sdl_;  // first: given back last
    Options options_;
    bool replaying_;  // input comes from a replay: the player's own keys and stick are not taken
    Display display_;
    Gamepad gamepad_;
    SpeakerDevice speaker_;
    bool speakerOpen_ = false;
    Recorder recorder_;
    WallClock clock_;
    DesktopStorage storage_;
    WindowTime realTime_;
    WindowTime* time_;

    Frame frame_, shot_;
    bool everPresented_ = false;
    std::uint64_t presentedVersion_ = 0;
    bool presentedCursor_ = false;
    bool presentedPause_ = false;
    bool redraw_ = true;
    bool screenshotWanted_ = false;
    bool minimised_ = false;
    bool iconFromGame_ = false;

    bool userPaused_ = false;
    bool focusPaused_ = false;
    bool focusGained_ = false;  // a focus loss counts only after the window once had focus
    std::int64_t pauseStartUs_ = 0;
    std::string resumeHint_ = "Pause goes on";
};

bool SdlHost::open(std::string& error) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The host scales the picture into the window's own surface and sends on the rows that changed. Sent
    // straight to the window, not through a GL texture, this costs a fraction of what a GL context does
    // (under Mesa's software GL several times as much); SDL_FRAMEBUFFER_ACCELERATION in the environment still
    // chooses.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "vorlane");
    if (!sdl_.init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
        error = SDL_GetError();
        return false;
    }
    sdl_.init(SDL_INIT_GAMECONTROLLER);  // without it the game runs on the keyboard alone
    if (!display_.open(DisplaySettings{options_.fullscreen, options_.scale}, error)) return false;
    SDL_StartTextInput();
    gamepad_.openFirst();

    if (!options_.mute) {
        std::string why;
        speakerOpen_ = speaker_.open(!options_.rawSpeaker, why);
        if (!speakerOpen_) std::fprintf(stderr, "vorlane: no sound (%s)\n", why.c_str());
    }
    if (!options_.recordPath.empty() && !replaying_) {
        std::string why;
        if (!recorder_.open(options_.recordPath, why))
            std::fprintf(stderr, "vorlane: not recording: %s\n", why.c_str());
    }
    clock_.speedPercent = std::clamp(options_.speedPercent, 25, 400);
    clock_.anchor(0, now());
    speaker_.follow(clock_, false);
    return true;
}

void SdlHost::waited(Game& g, WaitKind) {
    adoptIcon(g);
    // What the game has just drawn is shown at once and stays up while its wait runs out.
    presentIfChanged(g);
    sleepUntilDue(g);
    takeStick(g);
}

void SdlHost::sleepUntilDue(Game& g) {
    for (;;) {
        drainEvents(g);
        const std::int64_t t = now();
        if (paused()) {
            presentIfChanged(g);
            waitForEvents(g, 500'000);
            continue;
        }
        if (clock_.resyncIfBehind(g.clockUs, t)) speaker_.follow(clock_, false);
        presentIfChanged(g);
        const std::int64_t due = clock_.wallAt(g.clockUs);
        if (t >= due) return;
        waitForEvents(g, std::min(due - t, untilBlink(g, t)));
    }
}

void SdlHost::waitForEvents(Game& g, std::int64_t us) {
    const int ms = static_cast<int>(std::clamp<std::int64_t>((us + 999) / 1000, 1, 1000));
    // With a joystick open SDL would poll it every millisecond while waiting; a few milliseconds of sleep
    // between looks cost far less and the game reads the stick only once a pass.
    const bool pad = gamepad_.attached();
    SDL_Event e;
    if (time_->sleep(pad ? std::min(ms, 5) : ms, !pad, e)) handle(g, e);
}

void SdlHost::drainEvents(Game& g) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(g, e);
}

void SdlHost::quit(const Game& g) {
    recorder_.quit(g.clockUs);
    throw QuitRequested{};
}

void SdlHost::setPause(bool& which, bool on) {
    const bool was = paused();
    which = on;
    const std::int64_t t = now();
    if (!was && paused()) pauseStartUs_ = t;
    if (was && !paused()) clock_.shift(t - pauseStartUs_);
    speaker_.follow(clock_, paused());
}

void SdlHost::handle(Game& g, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quit(g);
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit(g);
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focusGained_ = true;
                    if (focusPaused_) setPause(focusPaused_, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (focusGained_ && options_.focusPause && !focusPaused_) setPause(focusPaused_, true);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    minimised_ = false;
                    redraw_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            const KeyPress press = mapKeyDown(e.key.keysym.scancode, e.key.keysym.mod);
            if (press.host != HostKey::None) {
                if (e.key.repeat) break;
                if (press.host == HostKey::ToggleFullscreen) display_.toggleFullscreen();
                if (press.host == HostKey::Screenshot) screenshotWanted_ = true;
                if (press.host == HostKey::Pause) setPause(userPaused_, !userPaused_);
                redraw_ = true;
            } else if (press.key && !replaying_ && !paused()) {
                recorder_.key(g.clockUs, *press.key);
                g.input.keys.push(*press.key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (replaying_ || paused()) break;
            for (const Key& k : mapTypedText(e.text.text)) {
                recorder_.key(g.clockUs, k);
                g.input.keys.push(k);
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            redraw_ = true;
            break;
        default:
            gamepad_.handle(e);
            break;
    }
}

void SdlHost::takeStick(Game& g) {
    if (replaying_) return;
    const StickReading r = gamepad_.read();
    g.input.stick.x = r.x;
    g.input.stick.y = r.y;
    g.input.stick.button = r.button;
    recorder_.stick(g.clockUs, r.x, r.y, r.button);
}

std::int64_t SdlHost::untilBlink(const Game& g, std::int64_t nowUs) const {
    if (!g.screen.cursorVisible) return 1'000'000;
    return blinkHalfUs - nowUs % blinkHalfUs;
}

void SdlHost::presentIfChanged(const Game& g) {
    if (minimised_ && !screenshotWanted_) return;
    const std::int64_t t = now();
    const Overlay overlay{(t / blinkHalfUs) % 2 == 0, paused(), resumeHint_};
    const bool cursorShown = overlay.cursorOn && g.screen.cursorVisible;
    const bool same = everPresented_ && presentedVersion_ == g.screen.version &&
                      presentedCursor_ == cursorShown && presentedPause_ == overlay.paused;
    if (same && !redraw_ && !screenshotWanted_) return;
    if (screenshotWanted_ && overlay.paused) {
        // The shot is of the game: the pause notice is taken out of it, and put back at once.
        composeFrame(g.screen, Overlay{overlay.cursorOn, false, {}}, frame_);
        display_.present(frame_, redraw_, &shot_);
        redraw_ = false;
    }
    composeFrame(g.screen, overlay, frame_);
    display_.present(frame_, redraw_, screenshotWanted_ && !overlay.paused ? &shot_ : nullptr);
    if (screenshotWanted_) {
        screenshotWanted_ = false;
        const std::string name = nextScreenshotName();
        if (saveBmp(shot_, name))
            std::fprintf(stderr, "vorlane: screenshot %s\n", name.c_str());
        else
            std::fprintf(stderr, "vorlane: %s: screenshot cannot be written\n", name.c_str());
    }
    everPresented_ = true;
    presentedVersion_ = g.screen.version;
    presentedCursor_ = cursorShown;
    presentedPause_ = overlay.paused;
    redraw_ = false;
}

void SdlHost::failed(const std::string& message) {
    // A player who started the game from a desktop menu sees no standard error: the window says why it ends,
    // out of full screen so that the message is not hidden behind it. Where no desktop can show a message box
    // (no window system), SDL returns at once.
    speaker_.follow(clock_, true);
    display_.leaveFullscreen();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "vorlane", message.c_str(), display_.window());
}

void SdlHost::adoptIcon(const Game& g) {
    if (iconFromGame_ || g.sprites.manSprite.width != 7 || g.sprites.manSprite.height != 12) return;
    display_.setIcon(g.sprites.manSprite.pixels.data(), 7, 12);
    iconFromGame_ = true;
}

}  // namespace

std::int64_t WindowTime::nowUs() {
    return wallNowUs();
}

bool WindowTime::sleep(int ms, bool anyEvent, SDL_Event& e) {
    if (anyEvent) return SDL_WaitEventTimeout(&e, ms) != 0;
    SDL_Delay(static_cast<Uint32>(ms));
    return false;
}

std::unique_ptr<Host> makeSdlHost(const Options& options, bool replaying, std::string& error,
                                  WindowTime* time) {
    auto host = std::make_unique<SdlHost>(options, replaying, time);
    if (!host->open(error)) return nullptr;
    return host;
}

}  // namespace vorlane
