// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's events: the window system looked at once and its queue emptied, each event handed to the
// part it concerns (the pause, hold-to-walk, the presenter, the settings screen, the transport, the game's
// keys); the settings screen's changes applied at once and kept in the settings file, and the menu's S and C
// kept as the next start's settings.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "hosts/sdl/sdl_host_class.hpp"

namespace vorlane {

void SdlHost::drainEvents(Game& g) {
    // One look at the window system, then the queue emptied without looking again for each event. The
    // joysticks are read with it while one is attached; with none, a new one is looked for every sixteenth
    // time (about twice a second in play), which is soon enough to notice it and saves the look otherwise.
    if (gamepad_.attached() || joystickLooks_++ % 16 == 0) SDL_JoystickUpdate();
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(g, e);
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
                    walk_.focusLost(holdToWalk_);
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
            if (const auto again = walk_.released(e.key.keysym.scancode, holdToWalk_);
                again && !replaying_ && !paused())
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
    if (isWalkingKey(*press.key) && !e.repeat) walk_.pressed(e.keysym.scancode, *press.key);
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

}  // namespace vorlane
