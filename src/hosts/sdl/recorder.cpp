// SPDX-License-Identifier: GPL-3.0-or-later
// The window's recording of a run: input stamped, kept, written and handed to the game; the player's folder
// of kept runs.
#include "hosts/sdl/recorder.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game.hpp"
#include "hosts/desktop/folders.hpp"
#include "replay/replaying_host.hpp"

namespace vorlane {

namespace {

std::int64_t dueMs(const Game& g) {
    return (g.clockUs + 999) / 1000;
}

}  // namespace

bool Recorder::open(const std::string& path, std::string& error) {
    return file_.open(path, error);
}

void Recorder::begin(const Game& g, const std::string& started) {
    if (begun_) return;
    begun_ = true;
    const bool soundOn = g.start.soundOn.value_or(1) == 1;
    const bool keyboard = g.start.keyboardControl.value_or(0) == 1;
    const std::string settings =
        std::string("sound=") + (soundOn ? "on" : "off") + " control=" + (keyboard ? "keyboard" : "joystick");
    file_.write(recordingHeader(started, settings, g.highScores));
    file_.write(std::string("0 control ") + (keyboard ? "keyboard" : "joystick") + "\n0 sound " +
                (soundOn ? "on" : "off") + "\n# game time in ms, then what the player did\n");
    headerEnd_ = file_.size();
}

void Recorder::line(std::int64_t dueUs, const std::string& text) {
    file_.write(text);
    lines_.push_back({dueUs, file_.size(), text});
}

void Recorder::add(const Game& g, ReplayEvent e, const std::string& what) {
    e.when = dueMs(g);
    events_.push_back(e);
    line(e.when * 1000, std::to_string(e.when) + " " + what + "\n");
}

void Recorder::key(const Game& g, const Key& key) {
    const std::string name = replayKeyName(key);
    if (name.empty()) {
        // A key the file cannot name (a letter beyond ASCII) is left out, and the gap in the recording is
        // plain; the game does not get it either, so the recording still replays exactly.
        line(g.clockUs, "# " + std::to_string(dueMs(g)) + " a key the replay format cannot name\n");
        return;
    }
    ReplayEvent e;
    e.kind = ReplayEvent::Kind::KeyPress;
    e.keyFirst = key.first;
    e.keySecond = key.second;
    e.keyLength = static_cast<std::uint8_t>(key.length);
    add(g, e, "key " + name);
}

void Recorder::stick(const Game& g, int x, int y, bool button) {
    if (x == x_ && y == y_ && button == button_) return;
    x_ = x;
    y_ = y;
    button_ = button;
    ReplayEvent e;
    e.kind = ReplayEvent::Kind::Stick;
    e.x = static_cast<std::uint8_t>(x);
    e.y = static_cast<std::uint8_t>(y);
    e.button = button;
    add(g, e, "stick " + std::to_string(x) + " " + std::to_string(y) + " " + (button ? "1" : "0"));
}

void Recorder::practice(const Game& g) {
    ReplayEvent e;
    e.kind = ReplayEvent::Kind::Practice;
    add(g, e, "practice");
}

void Recorder::quit(const Game& g) {
    ReplayEvent e;
    e.kind = ReplayEvent::Kind::Quit;
    add(g, e, "quit");
    file_.sync();
}

void Recorder::result(const GameResult& r, std::int64_t gameUs) {
    if (r.rank > 0 && !r.practice) ranked_ = true;
    line(gameUs, resultComment(r));
    file_.sync();
}

void Recorder::deliverDue(Game& g) {
    while (next_ < events_.size() && events_[next_].when * 1000 <= g.clockUs)
        applyReplayEvent(g, events_[next_++]);
}

void Recorder::cutAfter(const Game& g) {
    events_.resize(next_);
    x_ = g.input.stick.x;
    y_ = g.input.stick.y;
    button_ = g.input.stick.button;
    // Lines are in the order written, which is the order of game time but for a result noted just before an
    // event stamped a little later; those are written again after the cut.
    std::size_t first = 0;
    while (first < lines_.size() && lines_[first].dueUs <= g.clockUs) ++first;
    if (first == lines_.size()) return;
    std::vector<Line> later(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end());
    file_.truncate(first == 0 ? headerEnd_ : lines_[first - 1].endOffset);
    lines_.resize(first);
    for (const Line& l : later)
        if (l.dueUs <= g.clockUs) line(l.dueUs, l.text);
    file_.sync();
}

std::string replaysFolder(std::string& why) {
    const auto folders = playerFolders(systemEnvironment, programFolder(), why);
    if (!folders) return "";
    const std::filesystem::path folder = folders->replays();
    why = readyFolder(folder, "recordings");
    return why.empty() ? utf8(folder) : "";
}

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string newRunPath(const std::string& folder) {
    const std::string stamp = localTimeText("%Y-%m-%d_%H-%M-%S");
    for (int n = 1;; ++n) {
        const std::string name = stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".replay";
        // The folder's name is UTF-8 (as utf8() gives it), on Windows too.
        const auto path = std::filesystem::path(std::u8string(folder.begin(), folder.end())) / name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return utf8(path);
    }
}

void pruneRuns(const std::string& folder, std::size_t kept) {
    std::error_code ec;
    std::vector<std::filesystem::path> runs;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".replay") runs.push_back(entry.path());
    if (runs.size() <= kept) return;
    // Names are dates and times: the newest sort last.
    std::sort(runs.begin(), runs.end());
    for (std::size_t i = 0; i + kept < runs.size(); ++i) {
        std::ifstream in(runs[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        bool ranked = false;
        for (const GameResult& r : resultsFromComments(text.str()))
            if (r.rank > 0 && !r.practice) ranked = true;
        if (!ranked) std::filesystem::remove(runs[i], ec);
    }
}

}  // namespace vorlane
