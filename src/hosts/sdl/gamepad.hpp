// SPDX-License-Identifier: GPL-3.0-or-later
// The first game controller or joystick, opened when it is plugged in (at any time) and read as the PC's
// analogue joystick: two readings centred at 70 and one button.
#pragma once

#include <SDL.h>

#include <vector>

namespace vorlane {

// Readings the game tests: centred 70; a stick pushed more than half way reads below 20 or above 120.
constexpr int stickCentre = 70;
constexpr int stickLow = 0;     // full deflection left or up
constexpr int stickHigh = 140;  // full deflection right or down

// How far a stick moves before it counts, by default: about a quarter of the way, so a resting stick never
// drifts.
constexpr int defaultDeadZone = 8000;

// One SDL axis value (-32768..32767) as a reading; inside the dead zone it reads centred.
int axisReading(Sint16 value, int deadZone = defaultDeadZone);

struct StickReading {
    int x = stickCentre;
    int y = stickCentre;
    bool button = false;
    bool operator==(const StickReading&) const = default;
};

// The stick's axes with the d-pad (full deflection where pressed) laid over them.
StickReading stickReading(Sint16 axisX, Sint16 axisY, bool left, bool right, bool up, bool down, bool button,
                          int deadZone = defaultDeadZone);

class Gamepad {
  public:
    Gamepad() = default;
    // The dead zone (0 to 32767) and the controller buttons that jump (the south button by default).
    void configure(int deadZone, std::vector<SDL_GameControllerButton> jumpButtons);
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;
    ~Gamepad() { close(); }

    // Opens the first device present when none is open (at start and on a device-added event).
    void openFirst();
    // Handles device added and removed events; true if the event was one of them.
    bool handle(const SDL_Event& e);
    bool attached() const { return controller_ || joystick_; }
    // The readings now; centred with the button up when nothing is attached.
    StickReading read() const;

  private:
    void close();
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // a plain joystick, when the device has no controller mapping
    SDL_JoystickID instance_ = -1;
    int deadZone_ = defaultDeadZone;
    std::vector<SDL_GameControllerButton> jumpButtons_{SDL_CONTROLLER_BUTTON_A};
};

}  // namespace vorlane
