// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: sleeps until the wall clock reaches game time, takes in keys and the joystick, shows the
// screen when it changed, plays the sound schedule, records or replays input, and keeps its own keys (full
// screen, screenshot, pause) from the game. The pacing and the wiring live here; the window's events in
// sdl_host_events.cpp; what is shown is the presenter's, why the game stands still PauseState's,
// hold-to-walk's keys the WalkStop policy's (replay/walk_stop.hpp), the failure box its own.
#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "hosts/desktop/folders.hpp"
#include "hosts/sdl/failure_box.hpp"
#include "hosts/sdl/sdl_host_class.hpp"

namespace vorlane {

namespace {

// While the game stands still the host looks at the window's events this often.
constexpr std::int64_t pausedLookUs = 50'000;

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

}  // namespace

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
    if (replaying_ || transport_.catchingUp() || quitting_ ||
        !walk_.due(g, transport_.recorder().anyToCome()))
        return;
    walk_.taken();
    typeKey(g, holdToWalkStopKey);
    transport_.recorder().deliverDue(g);
}

void SdlHost::typeKey(Game& g, const Key& k) {
    // The game reads it from the recording, when it comes due.
    transport_.recorder().key(g, k);
}

void SdlHost::waited(Game& g, WaitKind kind) {
    walk_.waited(kind);
    if (kind == WaitKind::Poll || kind == WaitKind::ScenePass) inPlay_ = false;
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

void SdlHost::setPause(PauseState::Hold hold, bool on) {
    pause_.set(hold, on, now(), clock_);
    speaker_.follow(clock_, paused());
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
