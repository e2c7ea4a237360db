// Replay lines as the window host writes them while the player plays.
#include "hosts/sdl/recorder.hpp"

#include "cli/replay.hpp"

namespace vorlane {

bool Recorder::open(const std::string& path, std::string& error) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = path + ": cannot be written";
        return false;
    }
    out_ << "# vorlane recording: game time in ms, then what the player did\n";
    out_.flush();
    return true;
}

bool Recorder::startSettings(bool keyboardControl, bool soundOn) {
    if (eventWritten_) return false;
    if (!out_.is_open()) return true;
    out_ << "0 control " << (keyboardControl ? "keyboard" : "joystick") << '\n'
         << "0 sound " << (soundOn ? "on" : "off") << '\n';
    out_.flush();
    return true;
}

void Recorder::line(std::int64_t gameUs, const std::string& what) {
    if (!out_.is_open()) return;
    eventWritten_ = true;
    // Every line is flushed: the recording survives the program however it ends.
    out_ << gameUs / 1000 << ' ' << what << '\n';
    out_.flush();
}

void Recorder::key(std::int64_t gameUs, const Key& key) {
    const std::string name = replayKeyName(key);
    if (name.empty()) {
        // A key the file cannot name (a letter beyond ASCII) is noted, so the gap in the recording is plain.
        if (out_.is_open()) out_ << "# " << gameUs / 1000 << " a key the replay format cannot name\n";
        return;
    }
    line(gameUs, "key " + name);
}

void Recorder::stick(std::int64_t gameUs, int x, int y, bool button) {
    if (x == x_ && y == y_ && button == button_) return;
    x_ = x;
    y_ = y;
    button_ = button;
    line(gameUs, "stick " + std::to_string(x) + " " + std::to_string(y) + " " + (button ? "1" : "0"));
}

void Recorder::quit(std::int64_t gameUs) {
    line(gameUs, "quit");
}

}  // namespace vorlane
