// Writing what the player did as a replay file: every key and every change of the joystick, stamped with the
// game time (whole milliseconds) at which the game could first read it, and the moment the window was closed.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/input.hpp"

namespace vorlane {

class Recorder {
  public:
    // Creates the file; false with `error` when it cannot be written.
    bool open(const std::string& path, std::string& error);
    bool active() const { return out_.is_open(); }
    // Writes how the run starts (`0 control ...`, `0 sound ...`), which a replay must say before any event;
    // false, writing nothing, once an event has been written.
    bool startSettings(bool keyboardControl, bool soundOn);
    void key(std::int64_t gameUs, const Key& key);
    // Writes a line only when the readings differ from the last ones written (centred, button up at start).
    void stick(std::int64_t gameUs, int x, int y, bool button);
    void quit(std::int64_t gameUs);

  private:
    void line(std::int64_t gameUs, const std::string& what);
    std::ofstream out_;
    bool eventWritten_ = false;
    int x_ = 70, y_ = 70;
    bool button_ = false;
};

}  // namespace vorlane
