// SPDX-License-Identifier: GPL-3.0-or-later
// The window's recording of a run: input stamped, kept, written and handed to the game; the player's folder
// of kept runs.
#include "hosts/sdl/recorder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "game/game.hpp"
#include "hosts/desktop/folders.hpp"
#include "replay/run_host.hpp"

namespace vorlane {

namespace {

std::int64_t dueMs(const Game& g) {
    return (g.clockUs + 999) / 1000;
}

}  // namespace

bool Recorder::open(const std::string& path, std::string& error) {
    return file_.open(path, error);
}

bool Recorder::openNewRun(const std::string& folder, std::string& error) {
    const std::string stamp = localTimeText("%Y-%m-%d_%H-%M-%S");
    // The folder's name is UTF-8 (as utf8() gives it), on Windows too.
    const auto at = std::filesystem::path(std::u8string(folder.begin(), folder.end()));
    for (int n = 1; n <= 1000; ++n) {
        switch (file_.create(utf8(at / runFileName(stamp, n)), error)) {
            case RecordingFile::Created::Yes:
                return true;
            case RecordingFile::Created::No:
                return false;
            case RecordingFile::Created::Taken:
                break;
        }
    }
    error = folder + ": a thousand runs started in this second already";
    return false;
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

std::string runFileName(const std::string& stamp, int n) {
    return stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".replay";
}

namespace {

// No run's recording comes near this (an hour of play writes well under 10 MB): a larger file under a run's
// name is no recording of the game's, and is neither read nor removed.
constexpr std::uintmax_t largestRun = 256ull << 20;

// The date and time of a name as runFileName makes it ("2026-12-23 21:40:05"); nothing for any other name.
std::optional<std::string> runStamp(const std::string& name) {
    static constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd";
    if (name.size() < shape.size() + 7 || !name.ends_with(".replay")) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i])
            return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(shape.size(), name.size() - shape.size() - 7);
    if (!rest.empty()) {
        // "-N", N from 2, without leading zeros.
        if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0' || (rest.size() == 2 && rest[1] == '1'))
            return std::nullopt;
        for (const char c : rest.substr(1))
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string stamp = name.substr(0, shape.size());
    stamp[10] = ' ';
    stamp[13] = stamp[16] = ':';
    return stamp;
}

// The file begins as the recorder begins every recording, started at `stamp`: a bounded look at its head.
bool recordedByTheGame(const std::filesystem::path& file, const std::string& stamp) {
    std::ifstream in(file, std::ios::binary);
    char head[512];
    in.read(head, sizeof head);
    const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
    if (!text.starts_with("# vorlane recording\n")) return false;
    return text.find("\n# started " + stamp + "\n") != std::string_view::npos;
}

// A game of the run put a score in the table: its result lines, read a piece at a time.
bool anyGameRanked(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    char piece[65536];
    bool overlong = false;
    auto look = [&]() {
        if (const auto r = parseResultComment(line); r && r->rank > 0 && !r->practice) return true;
        return false;
    };
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        const std::string_view got(piece, static_cast<std::size_t>(in.gcount()));
        for (std::size_t at = 0; at < got.size();) {
            const std::size_t end = got.find('\n', at);
            const std::string_view part = got.substr(at, end == std::string_view::npos ? end : end - at);
            // No line of a recording is longer than a replay's line may be.
            if (!overlong && line.size() + part.size() <= 4096)
                line.append(part);
            else
                overlong = true;
            if (end == std::string_view::npos) break;
            if (!overlong && look()) return true;
            line.clear();
            overlong = false;
            at = end + 1;
        }
    }
    return !overlong && look();
}

}  // namespace

void pruneRuns(const std::string& folder, std::size_t kept, const std::string& writing) {
    namespace fs = std::filesystem;
    std::error_code ec;
    struct Run {
        std::string name;
        fs::path path;
    };
    std::vector<Run> runs;
    const fs::path at(std::u8string(folder.begin(), folder.end()));
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8(it->path().filename());
        const auto stamp = runStamp(name);
        // Only a regular file itself (never through a link) of the game's making, and never the run now
        // being recorded, whatever the clock said when either was named.
        if (!stamp || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (sameFile(utf8(it->path()), writing)) continue;
        const std::uintmax_t size = it->file_size(ec);
        if (ec || size > largestRun || !recordedByTheGame(it->path(), *stamp)) continue;
        runs.push_back({name, it->path()});
    }
    if (runs.size() <= kept) return;
    // Names are dates and times: the newest sort last.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.name < b.name; });
    for (std::size_t i = 0; i + kept < runs.size(); ++i)
        if (!anyGameRanked(runs[i].path)) fs::remove(runs[i].path, ec);
}

bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const fs::path pa(std::u8string(a.begin(), a.end())), pb(std::u8string(b.begin(), b.end()));
    if (fs::equivalent(pa, pb, ec)) return true;
    // Where neither is there yet, the same place spelt two ways.
    const fs::path ca = fs::weakly_canonical(pa, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(pb, ec);
    return !ec && ca == cb;
}

}  // namespace vorlane
