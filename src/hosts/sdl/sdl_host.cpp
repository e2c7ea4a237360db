// SPDX-License-Identifier: GPL-3.0-or-later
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

#ifdef __linux__
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "game/game.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/desktop/folders.hpp"
#include "hosts/sdl/display.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/settings_screen.hpp"
#include "hosts/sdl/speaker.hpp"
#include "hosts/sdl/transport.hpp"
#include "hosts/sdl/wall_clock.hpp"
#include "pc/captions.hpp"

namespace vorlane {

namespace {

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr std::int64_t blinkHalfUs = 266'000;
// While the game stands still the host looks at the window's events this often.
constexpr std::int64_t pausedLookUs = 50'000;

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

// The key the host types to stop the man when hold-to-walk is on: Ins. During play it reaches only the
// walking, climbing, riding and falling steps, where any key but the arrows, End, PgDn, Space and Esc stops
// the walk (or the climb, or the drift across an elevator) and does nothing else; its scan-code character
// means nothing to any room's device.
const Key stopKey = holdToWalkStopKey;  // the same key in every host (replay/watching.hpp)

#ifdef __linux__
// A closed terminal (SIGHUP) is taken as SIGTERM, which SDL turns into a close of the window: the run records
// its close and its games' results, a name being typed is kept as far as it went, and the dumps are written.
void hangUpAsStop(int) {
    ::kill(::getpid(), SIGTERM);
}
#endif

void takeHangUpAsStop() {
#ifdef __linux__
    // Only where nothing else was asked for: a game started under nohup keeps ignoring it.
    struct sigaction now {};
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction hangUp {};
    hangUp.sa_handler = &hangUpAsStop;
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
#endif
}

class SdlHost final : public WindowHost {
  public:
    SdlHost(const Options& options, const Settings& settings, bool replaying, WindowTime* time)
        : options_(options),
          settings_(settings),
          bindings_(KeyBindings::from(settings)),
          holdToWalk_(settings.flag("hold-to-walk")),
          replaying_(replaying),
          time_(time ? time : &realTime_) {}

    bool open(std::string& error);
    StartSettings startSettings() const override { return start_; }
    void endedAbruptly(Game& g) override {
        if (!replaying_) transport_.endedAbruptly(g);
    }
    void watchedToEnd(Game& g) override;

    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override;
    void passBegins(Game& g, long) override {
        inPlay_ = inPass_ = true;
        rest(g, Moment::PassBegin);
    }
    void scenePassEnded(Game& g, long) override { rest(g, Moment::ScenePassEnd); }
    void gameEnded(Game& g, GameEnd how, int rank) override { transport_.gameEnded(g, how, rank); }
    // The captions hear the schedule first and pass it on to the speaker.
    SoundSink* soundSink() override { return &captions_; }
    Storage& storage() override {
        Storage* run = transport_.storage();
        return run ? *run : storage_;
    }
    void failed(const std::string& message) override;
    void notice(const std::string& text) override;

  private:
    // A notice in the strip over the picture for `us` of wall time (a screenshot taken, a table kept aside).
    void show(const std::string& text, std::int64_t us);
    bool paused() const { return userPaused_ || focusPaused_ || heldByTransport_ || screen_.isOpen(); }
    // The transport's hook points: true while the run catches up (nothing is slept, shown or sounded).
    bool arrive(Game& g, Moment moment);
    void rest(Game& g, Moment moment);
    bool transportKey(Game& g, const SDL_KeyboardEvent& key);
    [[noreturn]] void rewind(Game& g);
    void restarting();
    void sleepUntilDue(Game& g);
    void sleepFor(std::int64_t us);
    void drainEvents(Game& g);
    void handle(Game& g, const SDL_Event& e);
    void setPause(bool& which, bool on);
    void takeStick(Game& g);
    void presentIfChanged(Game& g);
    void saveScreenshot(const Game& g, bool cursorOn);
    void addStripChanges();
    void keyDown(Game& g, const SDL_KeyboardEvent& e);
    void typeKey(Game& g, const Key& k);
    void adoptIcon(const Game& g);
    void quit(Game& g);
    void settingsKey(const SDL_KeyboardEvent& e);
    void applied(const std::vector<std::string>& changed);
    void configureGamepad();
    void keepMenuChoices(const Game& g);
    void keep(std::string_view name, const std::string& text);
    std::int64_t untilBlink(const Game& g, std::int64_t nowUs) const;

    std::int64_t now() const { return time_->nowUs(); }

    SdlSubsystems sdl_;  // first: given back last
    Options options_;
    Settings settings_;
    KeyBindings bindings_;
    StartSettings start_;
    bool holdToWalk_;
    bool replaying_;  // input comes from a replay: the player's own keys and stick are not taken
    Display display_;
    Gamepad gamepad_;
    SpeakerDevice speaker_;
    bool speakerOpen_ = false;
    Transport transport_;
    bool heldByTransport_ = false;  // watching: Space or a finished step holds the game
    bool quitting_ = false;         // closed: the run ends at the close's recorded time
    bool watcherLeft_ = false;      // watching: Esc, Q or a close ended it
    std::vector<std::string> presentedStrip_;
    WallClock clock_;
    DesktopStorage storage_;
    WindowTime realTime_;
    WindowTime* time_;

    Frame frame_, shot_;
    std::vector<std::uint8_t> shotBytes_;
    bool everPresented_ = false;
    Overlay overlay_;
    std::vector<Rect> areas_ = std::vector<Rect>(DirtyRegion::capacity + 8);
    Rect presentedCursor_;
    bool presentedPause_ = false;
    bool redraw_ = true;
    bool screenshotWanted_ = false;
    std::string
        notice_;  // a word from the window in the strip over the picture, until noticeUntilUs_ (wall time)
    std::int64_t noticeUntilUs_ = 0;
    bool minimised_ = false;
    bool iconFromGame_ = false;

    SettingsScreen screen_;
    Captions captions_;
    int seenSoundOn_ = 0, seenKeyboardControl_ = -1;  // the menu's S and C choices as last seen

    bool userPaused_ = false;
    // Where the player paused: in play P pauses too, and whatever key paused the game goes on with it, even
    // when a rewind during the pause lands outside play (on the story screen, say).
    bool pausedInPlay_ = false;
    bool pauseKeysInPlay() const { return userPaused_ ? pausedInPlay_ : inPlay_; }
    bool focusPaused_ = false;
    bool focusGained_ = false;  // a focus loss counts only after the window once had focus
    std::int64_t pauseStartUs_ = 0;

    // Where the game stands: in play from a main-loop pass's start until the game next waits at a prompt
    // (the menu, the level prompt, the name entry) or in a halftime scene; inside a pass until its end.
    bool inPlay_ = false;
    bool inPass_ = false;
    bool swallowText_ = false;  // the text of the key just pressed was taken as the key it is bound to
    std::vector<SDL_Scancode> walkingHeld_;
    bool stopPending_ = false;
    unsigned joystickLooks_ = 0;
};

bool SdlHost::open(std::string& error) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The host looks at the joysticks itself (drainEvents): every pass while one is plugged in, otherwise now
    // and then for one being plugged in.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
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
    takeHangUpAsStop();
    if (!display_.open(DisplaySettings{settings_.flag("fullscreen"), settings_.number("scale")}, error))
        return false;
    SDL_StartTextInput();
    configureGamepad();
    gamepad_.openFirst();

    // A new run is steered as the settings say; auto takes the joystick only when one is plugged in now. A
    // joystick kept from an earlier run's C with none plugged in now starts on the keyboard, so the arrows
    // work, and says so; the command line's choice is taken as given.
    const std::string& control = settings_.text("control");
    bool keyboard = control == "keyboard" || (control == "auto" && !gamepad_.attached());
    if (control == "joystick" && !gamepad_.attached() &&
        settings_.value("control").source == SettingSource::File) {
        keyboard = true;
        std::fprintf(stderr,
                     "vorlane: no game controller is plugged in: the run starts on keyboard control\n");
        show("No controller: playing on the keyboard", 4'000'000);
    }
    start_ = StartSettings{soundOnValue(settings_.flag("sound")), keyboard ? 1 : 0};

    if (!options_.mute) {
        std::string why;
        speakerOpen_ =
            speaker_.open(settings_.text("speaker") == "raw" ? SpeakerKind::Raw : SpeakerKind::Small, why);
        if (!speakerOpen_) std::fprintf(stderr, "vorlane: no sound (%s)\n", why.c_str());
        speaker_.setVolume(settings_.number("volume"));
    }
    captions_.setNext(speakerOpen_ ? &speaker_ : nullptr);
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
        if (const auto replay = readReplay(options_.replayPath, why)) setup.replayEnd = inputEndOf(*replay);
    }
    // The recording says how the run started (the game's start settings), so it replays to the same state.
    setup.recordPath = options_.recordPath;
    setup.tablePath = options_.scoresPath;
    if (std::string why; setup.tablePath.empty())
        if (const auto folders = playerFolders(systemEnvironment, programFolder(), why))
            setup.tablePath = utf8(folders->highScores());
    setup.keep = settings_.flag("keep-runs");
    transport_.start(setup);
    clock_.speedPercent = options_.speedPercent;
    clock_.anchor(0, now());
    speaker_.follow(clock_, false);
    return true;
}

void SdlHost::poll(Game& g) {
    transport_.at(g, Moment::Poll);
    // Hold-to-walk's stop goes in just as a pass reads the keyboard with nothing else waiting, so it is read
    // at once, by the walking control or a step that only uses keys up; never at a prompt. It is recorded
    // like any key, due at once (game time stands on a whole millisecond), so every replay reads it just
    // here.
    if (!stopPending_ || !inPass_ || replaying_ || transport_.catchingUp() || quitting_ ||
        g.state.keyboardControl != 1 || g.input.keys.count != 0 || g.clockUs % 1000 != 0)
        return;
    stopPending_ = false;
    typeKey(g, stopKey);
    transport_.recorder().deliverDue(g);
}

void SdlHost::typeKey(Game& g, const Key& k) {
    // The game reads it from the recording, when it comes due.
    transport_.recorder().key(g, k);
}

void SdlHost::waited(Game& g, WaitKind kind) {
    if (kind == WaitKind::Pass) inPass_ = false;
    if (kind == WaitKind::Poll || kind == WaitKind::ScenePass) inPlay_ = inPass_ = stopPending_ = false;
    if (arrive(g, kind == WaitKind::Poll ? Moment::IdlePoll : Moment::OtherWait) || quitting_) return;
    keepMenuChoices(g);
    adoptIcon(g);
    // What the game has just drawn is shown at once and stays up while its wait runs out.
    presentIfChanged(g);
    sleepUntilDue(g);
    takeStick(g);
}

void SdlHost::sleepUntilDue(Game& g) {
    // The host sleeps until the game's time is due and only then takes in the window's events: the game reads
    // the keys and the stick once a pass, so a key pressed during the wait reaches it just as soon, and a
    // pass costs one look at the window system and one sleep. (SDL's own waiting for events looks several
    // times, and with a joystick open polls it every millisecond.)
    bool looked = false;                               // the events were taken in since the game's wait began
    speaker_.reached(static_cast<double>(g.clockUs));  // every tone before this time is scheduled
    for (;;) {
        const std::int64_t t = now();
        if (!paused()) {
            if (clock_.resyncIfBehind(g.clockUs, t)) speaker_.follow(clock_, false);
            presentIfChanged(g);
            const std::int64_t due = clock_.wallAt(g.clockUs);
            if (t >= due) {
                if (looked) return;
                drainEvents(g);  // a Pause or a focus loss may be among them
                if (transport_.catchingUp() || quitting_) return;
                looked = true;
                continue;
            }
            sleepFor(std::min(due - t, untilBlink(g, t)));
        } else {
            presentIfChanged(g);
            sleepFor(pausedLookUs);
        }
        drainEvents(g);
        if (transport_.catchingUp() || quitting_) return;
        looked = true;
    }
}

void SdlHost::sleepFor(std::int64_t us) {
    time_->sleep(static_cast<int>(std::clamp<std::int64_t>((us + 999) / 1000, 1, 1000)));
}

void SdlHost::drainEvents(Game& g) {
    // One look at the window system, then the queue emptied without looking again for each event. The
    // joysticks are read with it while one is attached; with none, a new one is looked for every sixteenth
    // time (about twice a second in play), which is soon enough to notice it and saves the look otherwise.
    if (gamepad_.attached() || joystickLooks_++ % 16 == 0) SDL_JoystickUpdate();
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(g, e);
}

void SdlHost::quit(Game& g) {
    if (replaying_) {
        watcherLeft_ = true;
        throw QuitRequested{};
    }
    // The close is recorded at the next whole millisecond of game time, and the run ends when the game gets
    // there, just as the recording replays it.
    transport_.quit(g);
    quitting_ = true;
}

void SdlHost::watchedToEnd(Game& g) {
    if (!replaying_ || watcherLeft_) return;
    try {
        redraw_ = true;
        for (;;) {
            // A search still going when the recording ended found nothing: back to where it began.
            transport_.endedWhileSearching();
            presentIfChanged(g);
            sleepFor(pausedLookUs);
            drainEvents(g);
        }
    } catch (const QuitRequested&) {
    } catch (const RunRestart&) {
        restarting();
        throw;
    }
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
    captions_.clear();
    speaker_.restart();
    speaker_.follow(clock_, true);
}

void SdlHost::rewind(Game& g) {
    try {
        transport_.rewind(g);
    } catch (const RunRestart&) {
        restarting();
        throw;
    }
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
            clock_.speedPercent = options_.speedPercent * transport_.speedFactor();
            clock_.anchor(g.clockUs, t);
            pauseStartUs_ = t;
            speaker_.follow(clock_, paused());
            break;
        }
        case Transport::Action::EndWatching:
            quit(g);
            break;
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
                    // Keys held while the focus goes never report being let go: they count as let go now.
                    if (!walkingHeld_.empty() && holdToWalk_ && inPlay_) stopPending_ = true;
                    walkingHeld_.clear();
                    if (focusGained_ && settings_.flag("focus-pause") && !focusPaused_)
                        setPause(focusPaused_, true);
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
        case SDL_KEYDOWN:
            if (quitting_) break;
            // The settings screen takes every key while it is open, and opens at any moment, watching too.
            if (screen_.isOpen()) {
                settingsKey(e.key);
                break;
            }
            if (!e.key.repeat &&
                bindings_.map(e.key.keysym.scancode, e.key.keysym.mod, inPlay_).host == HostKey::Settings) {
                swallowText_ = typesCharacter(e.key.keysym.scancode);
                // The game stands still as in a pause, from this moment.
                const bool was = paused();
                screen_.open();
                if (!was) pauseStartUs_ = now();
                speaker_.follow(clock_, true);
                redraw_ = true;
                break;
            }
            if (transportKey(g, e.key)) break;
            keyDown(g, e.key);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (screen_.isOpen()) {
                const auto result =
                    screen_.button(settings_, static_cast<SDL_GameControllerButton>(e.cbutton.button));
                applied(result.changed);
                redraw_ = true;
            }
            break;
        case SDL_KEYUP: {
            const auto held = std::find(walkingHeld_.begin(), walkingHeld_.end(), e.key.keysym.scancode);
            if (held == walkingHeld_.end()) break;
            const bool wasLast = held + 1 == walkingHeld_.end();
            walkingHeld_.erase(held);
            if (walkingHeld_.empty() && holdToWalk_ && inPlay_) stopPending_ = true;
            // The newest key let go while an older one is still held (Up tapped while Right is held down):
            // the held one is typed again, so the man goes on the way the player still holds him.
            if (wasLast && !walkingHeld_.empty() && holdToWalk_ && inPlay_ && !replaying_ && !paused() &&
                g.state.keyboardControl == 1)
                if (const auto again = bindings_.map(walkingHeld_.back(), SDL_GetModState(), inPlay_).key)
                    typeKey(g, *again);
            break;
        }
        case SDL_TEXTINPUT:
            if (swallowText_) {
                swallowText_ = false;
                break;
            }
            if (replaying_ || paused() || quitting_) break;
            for (const Key& k : mapTypedText(e.text.text)) typeKey(g, k);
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

void SdlHost::keyDown(Game& g, const SDL_KeyboardEvent& e) {
    bool bound = false;
    const KeyPress press = bindings_.map(e.keysym.scancode, e.keysym.mod, pauseKeysInPlay(), &bound);
    // A bound key that types a character does not type it as well.
    swallowText_ = bound && typesCharacter(e.keysym.scancode);
    if (press.host != HostKey::None) {
        if (e.repeat) return;
        if (press.host == HostKey::ToggleFullscreen) display_.toggleFullscreen();
        if (press.host == HostKey::Screenshot) screenshotWanted_ = true;
        if (press.host == HostKey::Pause) {
            if (!userPaused_) pausedInPlay_ = inPlay_;
            setPause(userPaused_, !userPaused_);
        }
        if (press.host == HostKey::Rewind && !replaying_) rewind(g);
        redraw_ = true;
        return;
    }
    if (!press.key || replaying_ || paused()) return;
    if (isWalkingKey(*press.key) && !e.repeat) {
        if (std::find(walkingHeld_.begin(), walkingHeld_.end(), e.keysym.scancode) == walkingHeld_.end())
            walkingHeld_.push_back(e.keysym.scancode);
        stopPending_ = false;
    }
    typeKey(g, *press.key);
}

void SdlHost::settingsKey(const SDL_KeyboardEvent& e) {
    // Letters typed on the screen are not typed into the game afterwards.
    swallowText_ = false;
    const SettingsScreen::Result result = screen_.key(settings_, e.keysym.scancode, e.keysym.mod);
    applied(result.changed);
    if (result.closed) {
        // Out of the screen as out of a pause: game time goes on from where it stood.
        const std::int64_t t = now();
        if (!paused()) clock_.shift(t - pauseStartUs_);
        speaker_.follow(clock_, paused());
    }
    redraw_ = true;
}

void SdlHost::applied(const std::vector<std::string>& changed) {
    // Each change counts at once, and is kept in the settings file, its own line alone edited.
    for (const std::string& name : changed) {
        if (std::find(keySettingNames().begin(), keySettingNames().end(), name) != keySettingNames().end())
            bindings_ = KeyBindings::from(settings_);
        if (name == "hold-to-walk") holdToWalk_ = settings_.flag("hold-to-walk");
        if (name == "volume") speaker_.setVolume(settings_.number("volume"));
        if (name == "speaker")
            speaker_.setKind(settings_.text("speaker") == "raw" ? SpeakerKind::Raw : SpeakerKind::Small);
        if (name == "dead-zone" || name == "jump-buttons") configureGamepad();
        if (name == "fullscreen" && ((SDL_GetWindowFlags(display_.window()) & SDL_WINDOW_FULLSCREEN) != 0) !=
                                        settings_.flag("fullscreen"))
            display_.toggleFullscreen();
        if (name == "scale" && settings_.number("scale") > 0 &&
            (SDL_GetWindowFlags(display_.window()) & SDL_WINDOW_FULLSCREEN) == 0)
            SDL_SetWindowSize(display_.window(), monitorUnitWidth * settings_.number("scale"),
                              monitorUnitHeight * settings_.number("scale"));
        keep(name, settings_.text(name));
    }
}

void SdlHost::keep(std::string_view name, const std::string& text) {
    if (settings_.filePath.empty()) return;
    std::string error;
    if (!editConfigFile(settings_.filePath, name, text, error)) {
        std::fprintf(stderr, "vorlane: %s not kept: %s\n", std::string(name).c_str(),
                     printable(error).c_str());
        screen_.tell("Not kept in the file: " + error);
    }
}

void SdlHost::configureGamepad() {
    std::vector<SDL_GameControllerButton> jump;
    for (const std::string& b : settings_.words("jump-buttons"))
        if (const auto button = SDL_GameControllerGetButtonFromString(b.c_str());
            button != SDL_CONTROLLER_BUTTON_INVALID)
            jump.push_back(button);
    gamepad_.configure(settings_.number("dead-zone") * 32767 / 100, std::move(jump));
}

void SdlHost::keepMenuChoices(const Game& g) {
    // The menu's S and C as the game's state shows them, kept as the sound and control settings for the next
    // start (unless the command line chose them). Only the player's own presses count: never a recording
    // watched, nor a run catching up; and only at the menu, where S and C are read, so that the game's start
    // setting them from the settings is never taken for a press.
    if (replaying_ || transport_.catchingUp() || (g.stage != Stage::ShowMenu && g.stage != Stage::MenuLoop))
        return;
    const int sound = g.state.soundOn, control = g.state.keyboardControl;
    if (seenKeyboardControl_ >= 0) {
        if (sound != seenSoundOn_ && settings_.value("sound").source != SettingSource::CommandLine) {
            settings_.set("sound", sound == 1 ? "on" : "off", SettingSource::File);
            keep("sound", settings_.text("sound"));
        }
        if (control != seenKeyboardControl_ &&
            settings_.value("control").source != SettingSource::CommandLine) {
            settings_.set("control", control == 1 ? "keyboard" : "joystick", SettingSource::File);
            keep("control", settings_.text("control"));
        }
    }
    seenSoundOn_ = sound;
    seenKeyboardControl_ = control;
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

void SdlHost::presentIfChanged(Game& g) {
    if (screenshotWanted_) {
        screenshotWanted_ = false;
        saveScreenshot(g, (now() / blinkHalfUs) % 2 == 0);
    }
    if (minimised_) return;
    Screen& screen = g.screen;
    const std::int64_t t = now();
    const std::string keys = userPaused_ ? bindings_.names(HostKey::Pause, pauseKeysInPlay()) : std::string();
    overlay_.cursorOn = (t / blinkHalfUs) % 2 == 0;
    overlay_.paused = userPaused_ || focusPaused_;
    overlay_.strip = transport_.strip(g, heldByTransport_, t);
    if (!notice_.empty() && t < noticeUntilUs_) {
        // Broken at blanks into lines the picture's width holds (a long word at that width).
        const std::size_t width = static_cast<std::size_t>(pictureWidth(screen) / 8 - 1);
        std::string_view rest = notice_;
        while (!rest.empty()) {
            std::size_t cut = rest.size() <= width ? rest.size() : rest.rfind(' ', width);
            if (cut == std::string_view::npos || cut == 0) cut = std::min(width, rest.size());
            overlay_.strip.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
    // The focus pause ends by itself when the window has the focus again; the player's own by his key.
    if (!keys.empty())
        overlay_.resumeHint.assign(keys).append(" goes on");
    else if (focusPaused_)
        overlay_.resumeHint = "Goes on when the window has the focus";
    else
        overlay_.resumeHint.clear();
    // The settings screen and the caption change rarely: the whole picture when they do.
    std::string caption =
        settings_.flag("captions") ? captions_.at(static_cast<double>(g.clockUs)) : std::string();
    std::vector<std::string> panel = screen_.isOpen() ? screen_.lines(settings_) : std::vector<std::string>{};
    if (caption != overlay_.caption || panel != overlay_.panel) redraw_ = true;
    overlay_.caption = std::move(caption);
    overlay_.panel = std::move(panel);
    overlay_.panelLit = screen_.lit();
    const Rect cursor = cursorArea(screen, overlay_);
    // The whole picture after a clear, a change of mode or colour, the window's own changes, and when the
    // notice comes or goes; otherwise only what the game's drawing and the cursor touched.
    const bool whole = redraw_ || !everPresented_ || wholePictureDirty(screen) ||
                       frame_.width != pictureWidth(screen) || overlay_.paused != presentedPause_;
    const auto dirty = dirtyRects(screen);
    const bool stripChanged = overlay_.strip != presentedStrip_;
    if (!whole && dirty.empty() && cursor == presentedCursor_ && !stripChanged) return;
    if (whole) {
        composeFrame(screen, overlay_, frame_);
        display_.present(frame_);
    } else {
        areas_.clear();
        for (const DirtyRect& r : dirty) areas_.push_back(Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        if (cursor != presentedCursor_) {
            if (!presentedCursor_.empty()) areas_.push_back(presentedCursor_);
            if (!cursor.empty()) areas_.push_back(cursor);
        }
        if (stripChanged) addStripChanges();
        for (const Rect& a : areas_) composeArea(screen, overlay_, frame_, a);
        display_.presentAreas(frame_, areas_);
    }
    clearDirtyRects(screen);
    everPresented_ = true;
    presentedCursor_ = cursor;
    presentedPause_ = overlay_.paused;
    if (presentedStrip_ != overlay_.strip) presentedStrip_ = overlay_.strip;
    redraw_ = false;
}

void SdlHost::addStripChanges() {
    // The watcher's strip along the top: only the letters that changed (its clock ticks ten times a second);
    // all of it when it grows or shrinks.
    const std::vector<std::string>& was = presentedStrip_;
    const std::vector<std::string>& now = overlay_.strip;
    if (was.size() != now.size()) {
        areas_.push_back(
            Rect{0, 0, frame_.width, static_cast<int>(std::max(was.size(), now.size())) * 8 + 2});
        return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::size_t n = std::max(was[i].size(), now[i].size());
        auto at = [](const std::string& line, std::size_t k) { return k < line.size() ? line[k] : ' '; };
        std::size_t first = n, last = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (at(was[i], k) != at(now[i], k)) {
                first = std::min(first, k);
                last = k;
            }
        if (first == n) continue;
        areas_.push_back(Rect{4 + static_cast<int>(first) * 8, 1 + static_cast<int>(i) * 8,
                              static_cast<int>(last - first + 1) * 8, 8});
    }
}

void SdlHost::saveScreenshot(const Game& g, bool cursorOn) {
    // The shot is of the game at its own resolution: the pause notice and the strip are never in it.
    composeFrame(g.screen, Overlay{cursorOn, false, {}}, shot_);
    std::string error;
    const std::string path =
        vorlane::saveScreenshot(encodeScreenshot(shot_, settings_.number("screenshot-scale"),
                                                 settings_.text("screenshot-aspect") == "4:3", shotBytes_),
                                error);
    if (path.empty()) {
        std::fprintf(stderr, "vorlane: screenshot not taken: %s\n", error.c_str());
        show("Screenshot not taken: " + error, 5'000'000);
        return;
    }
    std::fprintf(stderr, "vorlane: screenshot %s\n", path.c_str());
    show("Screenshot: " + utf8(std::filesystem::path(std::u8string(path.begin(), path.end())).filename()),
         2'500'000);
}

void SdlHost::show(const std::string& text, std::int64_t us) {
    notice_ = text;
    noticeUntilUs_ = now() + us;
    redraw_ = true;
}

void SdlHost::notice(const std::string& text) {
    WindowHost::notice(text);
    // Told in the window too, capitalised as a sentence.
    std::string shown = text;
    if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    show(shown, 8'000'000);
}

#ifdef __linux__
// SDL shows the message box from a process of its own, forked from the game, and waits for it. That process
// is made to go with the game: when the game is killed, and at once when it is asked to stop; and the game
// asked to stop while it waits closes the box and ends (its dumps still written).
volatile sig_atomic_t boxShowing = 0;
pid_t gamePid = 0;

void boxProcessStarts() {
    if (!boxShowing) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != gamePid) _exit(1);  // the game went before the line above took hold
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

// Asked to stop while the box is up: the game's children (the box) are killed, so SDL's wait ends.
void stopWhileBoxShows(int) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(gamePid),
                  static_cast<int>(gamePid));
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
            pid = pid * 10 + (buf[i] - '0');
        } else if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGKILL);
            pid = 0;
        }
    }
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}
#endif

void SdlHost::failed(const std::string& message) {
    // A player who started the game from a desktop menu sees no standard error: the window says why it ends,
    // out of full screen so that the message is not hidden behind it. Enter or Esc closes it as well as its
    // button. Where no desktop can show a message box (no window system), SDL returns at once.
    speaker_.follow(clock_, true);
    display_.leaveFullscreen();
    const SDL_MessageBoxButtonData ok{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData box{
        SDL_MESSAGEBOX_ERROR, display_.window(), "vorlane", message.c_str(), 1, &ok, nullptr};
#ifdef __linux__
    static const bool hooked = pthread_atfork(nullptr, nullptr, &boxProcessStarts) == 0;
    (void)hooked;
    gamePid = getpid();
    struct sigaction stop {
    }, savedTerm{}, savedInt{}, savedHup{};
    stop.sa_handler = &stopWhileBoxShows;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, &savedTerm);
    sigaction(SIGINT, &stop, &savedInt);
    sigaction(SIGHUP, &stop, &savedHup);
    boxShowing = 1;
#endif
    int pressed = 0;
    SDL_ShowMessageBox(&box, &pressed);
#ifdef __linux__
    boxShowing = 0;
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGHUP, &savedHup, nullptr);
#endif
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

void WindowTime::sleep(int ms) {
    SDL_Delay(static_cast<Uint32>(ms));
}

std::unique_ptr<WindowHost> makeSdlHost(const Options& options, const Settings& settings, bool replaying,
                                        std::string& error, WindowTime* time) {
    auto host = std::make_unique<SdlHost>(options, settings, replaying, time);
    if (!host->open(error)) return nullptr;
    return host;
}

}  // namespace vorlane
