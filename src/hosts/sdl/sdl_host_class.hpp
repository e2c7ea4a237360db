// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's class, whose work is written in two files: sdl_host.cpp (the pacing and the wiring) and
// sdl_host_events.cpp (the window's events). Only those two include it; everyone else has makeSdlHost.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "game/game.hpp"
#include "hosts/desktop/config.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/sdl/display.hpp"
#include "hosts/sdl/gamepad.hpp"
#include "hosts/sdl/keyboard_map.hpp"
#include "hosts/sdl/pause_state.hpp"
#include "hosts/sdl/presenter.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/sdl/settings_screen.hpp"
#include "hosts/sdl/speaker.hpp"
#include "hosts/sdl/transport.hpp"
#include "hosts/sdl/wall_clock.hpp"
#include "pc/captions.hpp"
#include "replay/walk_stop.hpp"

namespace vorlane {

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

// The window host itself, as makeSdlHost makes it: the parts it wires together are its members.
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
        inPlay_ = true;
        walk_.passBegins(g);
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
    // The pacing and the wiring (sdl_host.cpp).
    // The transport's hook points: true while the run catches up (nothing is slept, shown or sounded).
    bool arrive(Game& g, Moment moment);
    void rest(Game& g, Moment moment);
    [[noreturn]] void rewind(Game& g);
    void restarting();
    void sleepUntilDue(Game& g);
    void sleepFor(std::int64_t us);
    // One of the pause's holds taken or let go, and the speaker told.
    void setPause(PauseState::Hold hold, bool on);
    void takeStick(Game& g);
    void presentIfChanged(Game& g);
    void typeKey(Game& g, const Key& k);
    void adoptIcon(const Game& g);
    void quit(Game& g);
    std::int64_t untilBlink(const Game& g, std::int64_t nowUs) const;

    // The window's events (sdl_host_events.cpp): one look at the window system, each event handed to the part
    // it concerns; the settings screen's changes applied and kept, and the menu's choices kept.
    void drainEvents(Game& g);
    void handle(Game& g, const SDL_Event& e);
    void keyDown(Game& g, const SDL_KeyboardEvent& e);
    bool transportKey(Game& g, const SDL_KeyboardEvent& key);
    void settingsKey(const SDL_KeyboardEvent& e);
    void applied(const std::vector<std::string>& changed);
    void configureGamepad();
    void keepMenuChoices(const Game& g);
    void keep(std::string_view name, const std::string& text);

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
    // (the menu, the level prompt, the name entry) or in a halftime scene.
    bool inPlay_ = false;
    bool swallowText_ = false;  // the text of the key just pressed was taken as the key it is bound to
    WalkStop walk_;
    unsigned joystickLooks_ = 0;
};

}  // namespace vorlane
