// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: sleeps until the wall clock reaches game time, takes in keys and the joystick, shows the
// screen when it changed, plays the sound schedule, records or replays input, and keeps its own keys (full
// screen, screenshot, pause) from the game. The pacing and the wiring live here; what is shown is the
// presenter's, the pause's reasons are PauseState's, hold-to-walk's keys WalkStop's, the failure box its own.
#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "game/game.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/desktop/folders.hpp"
#include "hosts/sdl/display.hpp"
#include "hosts/sdl/failure_box.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/pause_state.hpp"
#include "hosts/sdl/presenter.hpp"
#include "hosts/sdl/settings_screen.hpp"
#include "hosts/sdl/speaker.hpp"
#include "hosts/sdl/transport.hpp"
#include "hosts/sdl/walk_stop.hpp"
#include "hosts/sdl/wall_clock.hpp"
#include "pc/captions.hpp"

namespace vorlane {

namespace {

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

// The table lines of a replay the program has read ("# table ...", each ended by a newline), in file order:
// read from where the replay is kept (its file, or the copy of what came through a pipe), a piece at a time.
// Its lines were checked as it was read, none longer than maxReplayLineBytes; a longer one here (the file
// changed since) is cut there, as no table line is that long.
std::string tableLinesOf(const Replay& replay) {
    std::string lines, line, error;
    const auto keep = [&] {
        if (line.starts_with("# table ")) lines.append(line).push_back('\n');
        line.clear();
    };
    std::vector<char> piece(64 * 1024);
    for (std::uint64_t offset = 0;;) {
        const long n = replay.source->read(offset, piece.data(), piece.size(), error);
        if (n <= 0) break;  // the end, or a read error: the lines found so far
        offset += static_cast<std::uint64_t>(n);
        for (const char c : std::span(piece.data(), static_cast<std::size_t>(n))) {
            if (c == '\n')
                keep();
            else if (line.size() < maxReplayLineBytes)
                line.push_back(c);
        }
    }
    keep();
    return lines;
}

class SdlHost final : public WindowHost {
  public:
    SdlHost(const Options& options, const Settings& settings, bool replaying, WindowTime* time)
        : options_(options),
          settings_(settings),
          bindings_(KeyBindings::from(settings)),
          holdToWalk_(settings.flag("hold-to-walk")),
          replaying_(replaying),
          time_(time ? time : &realTime_),
          presenter_(display_) {}

    bool open(const Replay* replay, std::string& error);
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
    void show(const std::string& text, std::int64_t us) { presenter_.show(text, now() + us); }
    bool paused() const { return pause_.paused(); }
    bool heldByTransport() const { return pause_.holds(PauseState::Hold::Watching); }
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
    // One of the pause's holds taken or let go, and the speaker told.
    void setPause(PauseState::Hold hold, bool on);
    void takeStick(Game& g);
    void presentIfChanged(Game& g);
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
    bool quitting_ = false;     // closed: the run ends at the close's recorded time
    bool watcherLeft_ = false;  // watching: Esc, Q or a close ended it
    WallClock clock_;
    DesktopStorage storage_;
    WindowTime realTime_;
    WindowTime* time_;

    Presenter presenter_;
    bool screenshotWanted_ = false;
    bool iconFromGame_ = false;

    SettingsScreen screen_;
    Captions captions_;
    int seenSoundOn_ = 0, seenKeyboardControl_ = -1;  // the menu's S and C choices as last seen

    PauseState pause_;
    bool pauseKeysInPlay() const { return pause_.pauseKeysInPlay(inPlay_); }

    // Where the game stands: in play from a main-loop pass's start until the game next waits at a prompt
    // (the menu, the level prompt, the name entry) or in a halftime scene; inside a pass until its end.
    bool inPlay_ = false;
    bool inPass_ = false;
    bool swallowText_ = false;  // the text of the key just pressed was taken as the key it is bound to
    WalkStop walk_;
    unsigned joystickLooks_ = 0;
};

bool SdlHost::open(const Replay* replay, std::string& error) {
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
    if (replay) {
        // How far a search for the next game or lost man may look: up to the end of the recording's input.
        setup.replayEnd = inputEndOf(*replay);
        // The table it started with, from its table lines, or the default table when it has none.
        setup.table = startingTable(tableLinesOf(*replay));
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
    // Hold-to-walk's stop, typed by the player's own window alone (a replay has it among its keys).
    if (replaying_ || transport_.catchingUp() || quitting_ || !walk_.due(g, inPass_)) return;
    walk_.taken();
    typeKey(g, holdToWalkStopKey);
    transport_.recorder().deliverDue(g);
}

void SdlHost::typeKey(Game& g, const Key& k) {
    // The game reads it from the recording, when it comes due.
    transport_.recorder().key(g, k);
}

void SdlHost::waited(Game& g, WaitKind kind) {
    if (kind == WaitKind::Pass) inPass_ = false;
    if (kind == WaitKind::Poll || kind == WaitKind::ScenePass) {
        inPlay_ = inPass_ = false;
        walk_.forget();
    }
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
        presenter_.redrawAll();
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
        pause_.anchoredAt(t);
        speaker_.follow(clock_, paused());
        presenter_.redrawAll();
    }
    if (transport_.catchingUp()) return true;
    if (transport_.stepDone(g, moment)) setPause(PauseState::Hold::Watching, true);
    return false;
}

void SdlHost::rest(Game& g, Moment moment) {
    if (arrive(g, moment) || quitting_) return;
    // A step just done holds the game right here.
    if (heldByTransport()) sleepUntilDue(g);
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
            setPause(PauseState::Hold::Watching, !heldByTransport());
            break;
        case Transport::Action::Step:
            if (heldByTransport()) setPause(PauseState::Hold::Watching, false);
            break;
        case Transport::Action::Speed: {
            const std::int64_t t = now();
            clock_.speedPercent = options_.speedPercent * transport_.speedFactor();
            clock_.anchor(g.clockUs, t);
            pause_.anchoredAt(t);
            speaker_.follow(clock_, paused());
            break;
        }
        case Transport::Action::EndWatching:
            quit(g);
            break;
        case Transport::Action::None:
            break;
    }
    presenter_.redrawAll();
    return true;
}

void SdlHost::setPause(PauseState::Hold hold, bool on) {
    pause_.set(hold, on, now(), clock_);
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
                    pause_.focusGained(now(), clock_);
                    speaker_.follow(clock_, paused());
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    walk_.focusLost(holdToWalk_ && inPlay_);
                    pause_.focusLost(settings_.flag("focus-pause"), now(), clock_);
                    speaker_.follow(clock_, paused());
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    presenter_.setMinimised(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    presenter_.setMinimised(false);
                    presenter_.redrawAll();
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
                screen_.open();
                setPause(PauseState::Hold::Settings, true);
                presenter_.redrawAll();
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
                presenter_.redrawAll();
            }
            break;
        case SDL_KEYUP:
            // A walking key still held, typed again when the newest was let go over it.
            if (const auto held = walk_.released(e.key.keysym.scancode, holdToWalk_ && inPlay_);
                held && !replaying_ && !paused() && g.state.keyboardControl == 1)
                if (const auto again = bindings_.map(*held, SDL_GetModState(), inPlay_).key)
                    typeKey(g, *again);
            break;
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
            presenter_.redrawAll();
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
            pause_.togglePlayer(inPlay_, now(), clock_);
            speaker_.follow(clock_, paused());
        }
        if (press.host == HostKey::Rewind && !replaying_) rewind(g);
        presenter_.redrawAll();
        return;
    }
    if (!press.key || replaying_ || paused()) return;
    if (isWalkingKey(*press.key) && !e.repeat) walk_.pressed(e.keysym.scancode);
    typeKey(g, *press.key);
}

void SdlHost::settingsKey(const SDL_KeyboardEvent& e) {
    // Letters typed on the screen are not typed into the game afterwards.
    swallowText_ = false;
    const SettingsScreen::Result result = screen_.key(settings_, e.keysym.scancode, e.keysym.mod);
    applied(result.changed);
    // Out of the screen as out of a pause: game time goes on from where it stood.
    if (result.closed) setPause(PauseState::Hold::Settings, false);
    presenter_.redrawAll();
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
            SDL_SetWindowSize(display_.window(), pictureUnitWidth * settings_.number("scale"),
                              pictureUnitHeight * settings_.number("scale"));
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
    return cursorBlinkHalfUs - nowUs % cursorBlinkHalfUs;
}

void SdlHost::presentIfChanged(Game& g) {
    if (screenshotWanted_) {
        screenshotWanted_ = false;
        const Presenter::Notice told =
            presenter_.screenshot(g.screen, cursorLitAt(now()), settings_.number("screenshot-scale"),
                                  settings_.text("screenshot-aspect") == "4:3");
        show(told.text, told.forUs);
    }
    if (presenter_.minimised()) return;
    const std::int64_t t = now();
    Marks marks;
    marks.paused = pause_.holds(PauseState::Hold::Player) || pause_.holds(PauseState::Hold::Focus);
    marks.strip = transport_.strip(g, heldByTransport(), t);
    // The focus pause ends by itself when the window has the focus again; the player's own by his key.
    const std::string keys = pause_.holds(PauseState::Hold::Player)
                                 ? bindings_.names(HostKey::Pause, pauseKeysInPlay())
                                 : std::string();
    if (!keys.empty())
        marks.resumeHint = keys + " goes on";
    else if (pause_.holds(PauseState::Hold::Focus))
        marks.resumeHint = "Goes on when the window has the focus";
    if (settings_.flag("captions")) marks.caption = captions_.at(static_cast<double>(g.clockUs));
    if (screen_.isOpen()) marks.panel = screen_.lines(settings_);
    marks.panelLit = screen_.lit();
    presenter_.present(g.screen, std::move(marks), t);
}

void SdlHost::notice(const std::string& text) {
    WindowHost::notice(text);
    // Told in the window too, capitalised as a sentence.
    std::string shown = text;
    if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    show(shown, 8'000'000);
}

void SdlHost::failed(const std::string& message) {
    // A player who started the game from a desktop menu sees no standard error: the window says why it ends,
    // out of full screen so that the message is not hidden behind it. Enter or Esc closes it as well as its
    // button. Where no desktop can show a message box (no window system), SDL returns at once.
    speaker_.follow(clock_, true);
    display_.leaveFullscreen();
    showFailureBox(display_.window(), message);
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

std::unique_ptr<WindowHost> makeSdlHost(const Options& options, const Settings& settings,
                                        const Replay* replay, std::string& error, WindowTime* time) {
    auto host = std::make_unique<SdlHost>(options, settings, replay != nullptr, time);
    if (!host->open(replay, error)) return nullptr;
    return host;
}

}  // namespace vorlane
