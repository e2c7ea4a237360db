// The window host: sleeps until the wall clock reaches game time, takes in keys and the joystick, shows the
// screen when it changed, plays the sound schedule, records or replays input, and keeps its own keys (full
// screen, screenshot, pause) from the game.
#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/sdl/display.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/speaker.hpp"
#include "hosts/sdl/transport.hpp"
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
    void poll(Game& g) override { transport_.at(g, Moment::Poll); }
    void passBegins(Game& g, long) override { rest(g, Moment::PassBegin); }
    void scenePassEnded(Game& g, long) override { rest(g, Moment::ScenePassEnd); }
    void gameEnded(Game& g, GameEnd how, int rank) override { transport_.gameEnded(g, how, rank); }
    SoundSink* soundSink() override { return speakerOpen_ ? &speaker_ : nullptr; }
    Storage& storage() override {
        Storage* run = transport_.storage();
        return run ? *run : storage_;
    }
    void failed(const std::string& message) override;

  private:
    bool paused() const { return userPaused_ || focusPaused_ || heldByTransport_; }
    // The transport's hook points: true while the run catches up (nothing is slept, shown or sounded).
    bool arrive(Game& g, Moment moment);
    void rest(Game& g, Moment moment);
    bool transportKey(Game& g, const SDL_KeyboardEvent& key);
    void restarting();
    void sleepUntilDue(Game& g);
    void waitForEvents(Game& g, std::int64_t us);
    void drainEvents(Game& g);
    void handle(Game& g, const SDL_Event& e);
    void setPause(bool& which, bool on);
    void takeStick(Game& g);
    void presentIfChanged(const Game& g);
    void adoptIcon(const Game& g);
    void quit(Game& g);
    std::int64_t untilBlink(const Game& g, std::int64_t nowUs) const;

    std::int64_t now() const { return time_->nowUs(); }

    SdlSubsystems sdl_;  // first: given back last
    Options options_;
    bool replaying_;  // input comes from a replay: the player's own keys and stick are not taken
    Display display_;
    Gamepad gamepad_;
    SpeakerDevice speaker_;
    bool speakerOpen_ = false;
    Transport transport_;
    bool heldByTransport_ = false;  // watching: Space or a finished step holds the game
    bool quitting_ = false;         // closed: the run ends at the close's recorded time
    std::vector<std::string> presentedStrip_;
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
    Transport::Setup setup;
    setup.watching = replaying_;
    if (replaying_) {
        // How far a search for the next game or lost man may look: up to the end of the recording's input.
        std::string why;
        // The table it started with, from its comment lines, or the default table when it says none.
        std::ifstream in(options_.replayPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        setup.table = startingTable(text.str());
        if (const auto replay = readReplay(options_.replayPath, why)) {
            ReplayCursor events(*replay, ReplayCursor::Events::Timed);
            for (; events.peek(); events.next()) setup.replayEndMs = events.peek()->when;
        }
    }
    setup.recordPath = options_.recordPath;
    transport_.start(setup);
    clock_.speedPercent = std::clamp(options_.speedPercent, 25, 400);
    clock_.anchor(0, now());
    speaker_.follow(clock_, false);
    return true;
}

void SdlHost::waited(Game& g, WaitKind kind) {
    if (arrive(g, kind == WaitKind::Poll ? Moment::IdlePoll : Moment::OtherWait) || quitting_) return;
    adoptIcon(g);
    // What the game has just drawn is shown at once and stays up while its wait runs out.
    presentIfChanged(g);
    sleepUntilDue(g);
    takeStick(g);
}

void SdlHost::sleepUntilDue(Game& g) {
    for (;;) {
        drainEvents(g);
        if (transport_.catchingUp() || quitting_) return;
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

void SdlHost::quit(Game& g) {
    if (replaying_) throw QuitRequested{};
    // The close is recorded at the next whole millisecond of game time, and the run ends when the game gets
    // there, just as the recording replays it.
    transport_.quit(g);
    quitting_ = true;
}

bool SdlHost::arrive(Game& g, Moment moment) {
    bool landed = false;
    try {
        landed = transport_.at(g, moment);
    } catch (const RunRestart&) {
        restarting();
        throw;
    }
    if (landed) {
        // Caught up: the wall clock takes up the game's time from here, and the picture and the sound with
        // it.
        const std::int64_t t = now();
        clock_.anchor(g.clockUs, t);
        pauseStartUs_ = t;
        speaker_.follow(clock_, paused());
        redraw_ = true;
    }
    if (transport_.catchingUp()) return true;
    if (transport_.stepDone(g, moment)) setPause(heldByTransport_, true);
    return false;
}

void SdlHost::rest(Game& g, Moment moment) {
    if (arrive(g, moment) || quitting_) return;
    // A step just done holds the game right here.
    if (heldByTransport_) sleepUntilDue(g);
}

void SdlHost::restarting() {
    // The run goes back to its start: what the speaker still had to play is of a time that is gone.
    speaker_.restart();
    speaker_.follow(clock_, true);
}

bool SdlHost::transportKey(Game& g, const SDL_KeyboardEvent& key) {
    std::optional<Transport::Action> action;
    try {
        action = transport_.key(g, key.keysym.scancode, key.repeat != 0);
    } catch (const RunRestart&) {
        restarting();
        throw;
    }
    if (!action) return false;
    switch (*action) {
        case Transport::Action::TogglePause:
            setPause(heldByTransport_, !heldByTransport_);
            break;
        case Transport::Action::Step:
            if (heldByTransport_) setPause(heldByTransport_, false);
            break;
        case Transport::Action::Speed: {
            const std::int64_t t = now();
            clock_.speedPercent = std::clamp(options_.speedPercent, 25, 400) * transport_.speedFactor();
            clock_.anchor(g.clockUs, t);
            pauseStartUs_ = t;
            speaker_.follow(clock_, paused());
            break;
        }
        case Transport::Action::None:
            break;
    }
    redraw_ = true;
    return true;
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
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit(g);
                    break;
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
            if (quitting_ || transportKey(g, e.key)) break;
            const KeyPress press = mapKeyDown(e.key.keysym.scancode, e.key.keysym.mod);
            if (press.host != HostKey::None) {
                if (e.key.repeat) break;
                if (press.host == HostKey::ToggleFullscreen) display_.toggleFullscreen();
                if (press.host == HostKey::Screenshot) screenshotWanted_ = true;
                if (press.host == HostKey::Pause) setPause(userPaused_, !userPaused_);
                redraw_ = true;
            } else if (press.key && !replaying_ && !paused()) {
                transport_.recorder().key(g, *press.key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (replaying_ || paused() || quitting_) break;
            for (const Key& k : mapTypedText(e.text.text)) transport_.recorder().key(g, k);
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
    // The game reads it from the recording, when it comes due.
    transport_.recorder().stick(g, r.x, r.y, r.button);
}

std::int64_t SdlHost::untilBlink(const Game& g, std::int64_t nowUs) const {
    if (!g.screen.cursorVisible) return 1'000'000;
    return blinkHalfUs - nowUs % blinkHalfUs;
}

void SdlHost::presentIfChanged(const Game& g) {
    if (minimised_ && !screenshotWanted_) return;
    const std::int64_t t = now();
    const Overlay overlay{(t / blinkHalfUs) % 2 == 0, userPaused_ || focusPaused_, resumeHint_,
                          transport_.strip(g, heldByTransport_, t)};
    const bool cursorShown = overlay.cursorOn && g.screen.cursorVisible;
    const bool same = everPresented_ && presentedVersion_ == g.screen.version &&
                      presentedCursor_ == cursorShown && presentedPause_ == overlay.paused &&
                      presentedStrip_ == overlay.strip;
    if (same && !redraw_ && !screenshotWanted_) return;
    const bool marked = overlay.paused || !overlay.strip.empty();
    if (screenshotWanted_ && marked) {
        // The shot is of the game: the pause notice and the strip are taken out of it, and put back at once.
        composeFrame(g.screen, Overlay{overlay.cursorOn, false, {}}, frame_);
        display_.present(frame_, redraw_, &shot_);
        redraw_ = false;
    }
    composeFrame(g.screen, overlay, frame_);
    display_.present(frame_, redraw_, screenshotWanted_ && !marked ? &shot_ : nullptr);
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
    presentedStrip_ = overlay.strip;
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
