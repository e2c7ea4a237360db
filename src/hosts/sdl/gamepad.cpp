// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, hot-plugging and reading the first game controller (or plain joystick).
#include "hosts/sdl/gamepad.hpp"

#include <algorithm>

namespace vorlane {

// Turns SDL stick positions into readings around 70 and keeps one device open to supply them. The
// device is held either as a controller or as a plain joystick, never both; read takes the axes,
// direction buttons and fire button from whichever is open and passes them to stickReading, which
// scales each axis with axisReading. Device events enter through handle, which swaps the device by
// way of close and openFirst.
int axisReading(Sint16 value, int deadZone) {
    // With a dead zone of 8000 the value 7999 reads 70 and 8000 already reads 94: the reading
    // steps out of the centre rather than growing from it.
    if (value > -deadZone && value < deadZone) return stickCentre;
    // Half way (16384) reads exactly 120 or 20; the ends clamp to the full deflection.
    const int reading = stickCentre + (static_cast<int>(value) * 100 + (value < 0 ? -16383 : 16383)) / 32767;
    return std::clamp(reading, stickLow, stickHigh);
}

StickReading stickReading(Sint16 axisX, Sint16 axisY, bool left, bool right, bool up, bool down, bool button,
                          int deadZone) {
    StickReading r{axisReading(axisX, deadZone), axisReading(axisY, deadZone), button};
    // Opposite directions held together cancel out and leave the axis reading in force.
    if (left != right) r.x = left ? stickLow : stickHigh;
    if (up != down) r.y = up ? stickLow : stickHigh;
    return r;
}

void Gamepad::configure(int deadZone, std::vector<SDL_GameControllerButton> jumpButtons) {
    // Stopping at 32000 keeps a full push (32767) outside the dead zone.
    deadZone_ = std::clamp(deadZone, 0, 32000);
    jumpButtons_ = std::move(jumpButtons);
}

void Gamepad::openFirst() {
    if (attached()) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) {
            // When the open fails, the same device is tried below as a plain joystick.
            if ((controller_ = SDL_GameControllerOpen(i))) {
                // Removal events carry this instance id, not the index i, so it is kept for handle
                // to compare.
                instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
                return;
            }
        }
        if ((joystick_ = SDL_JoystickOpen(i))) {
            instance_ = SDL_JoystickInstanceID(joystick_);
            return;
        }
    }
}

bool Gamepad::handle(const SDL_Event& e) {
    if (e.type == SDL_JOYDEVICEADDED) {
        openFirst();
        return true;
    }
    if (e.type == SDL_JOYDEVICEREMOVED) {
        if (e.jdevice.which == instance_) {
            // Must come first: openFirst returns at once while a device is attached.
            close();
            openFirst();  // another one still plugged in takes over
        }
        return true;
    }
    // SDL sends the joystick events above for controllers too, so these are only reported as
    // device events.
    return e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED ||
           e.type == SDL_CONTROLLERDEVICEREMAPPED;
}

StickReading Gamepad::read() const {
    if (controller_) {
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
        auto button = [&](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(controller_, b) != 0;
        };
        return stickReading(
            axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_LEFTY),
            button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            button(SDL_CONTROLLER_BUTTON_DPAD_UP), button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            [&] {
                // With an empty list no controller button jumps.
                for (const SDL_GameControllerButton b : jumpButtons_)
                    if (button(b)) return true;
                return false;
            }(),
            deadZone_);
    }
    if (joystick_) {
        const int axes = SDL_JoystickNumAxes(joystick_);
        // An axis, hat or button the device lacks counts as centred or up.
        const Sint16 x = axes > 0 ? SDL_JoystickGetAxis(joystick_, 0) : 0;
        const Sint16 y = axes > 1 ? SDL_JoystickGetAxis(joystick_, 1) : 0;
        const Uint8 hat =
            SDL_JoystickNumHats(joystick_) > 0 ? SDL_JoystickGetHat(joystick_, 0) : SDL_HAT_CENTERED;
        const bool fire = SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0) != 0;
        return stickReading(x, y, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT, hat & SDL_HAT_UP,
                            hat & SDL_HAT_DOWN, fire, deadZone_);
    }
    return StickReading{};
}

void Gamepad::close() {
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
    controller_ = nullptr;
    joystick_ = nullptr;
    instance_ = -1;
}

}  // namespace vorlane
