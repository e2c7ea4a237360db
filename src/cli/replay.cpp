// Reading replay files and naming keys for recordings.
#include "cli/replay.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vorlane {

namespace {

// The whole word must be a number: "12ms" stops at the m and is refused. A minus sign is read, so
// it is the low bound of 0 or 1 in the calls below that keeps negative values out.
bool parseInt(const std::string& text, long long low, long long high, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && out >= low && out <= high;
}

bool sameName(const std::string& a, const char* b) {
    const std::string bs(b);
    // The sizes are compared first because std::equal reads as many characters from the second
    // text as the first one has. The casts are needed since std::tolower is undefined for negative
    // char values.
    return a.size() == bs.size() && std::equal(a.begin(), a.end(), bs.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<Key> keyFromName(const std::string& name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        // A single visible character, codes 33 to 126, stands for itself with its case kept, so
        // "a" and "A" are different keys. The table of names is asked only for longer words, and
        // there case is ignored. A space separates words in the file, so that key can only be
        // given by a name.
        if (c > 32 && c < 127) return Key::character(name[0]);
        return std::nullopt;
    }
    for (const KeyName& k : keyNames())
        if (sameName(name, k.name)) return k.key;
    return std::nullopt;
}

}  // namespace

std::optional<Replay> parseReplay(const std::string& text, const std::string& name, std::string& error) {
    Replay replay;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    // Sets the message and returns the empty result in one step. The line number is read at the
    // time of the call, giving for example "run.txt:3: quit takes nothing after it".
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> field;
        for (std::string w; words >> w;) field.push_back(w);
        // Words read with >> are never empty, so once the line is known to have one, its first
        // character can be read. A # starts a comment only at the head of a line; after an event
        // it counts as one word too many.
        if (field.empty() || field[0][0] == '#') continue;

        // The start settings: at 0 and before every event, each at most once.
        if (field.size() >= 2 && (field[1] == "control" || field[1] == "sound")) {
            long long at = 0;
            // With both bounds 0 only a zero passes, and a pass such as "p1" fails as no number.
            // Both lists must still be empty, whichever kind of event came first.
            if (!parseInt(field[0], 0, 0, at) || !replay.timed.empty() || !replay.byPass.empty())
                return fail("'" + field[1] + "' is a start setting: it goes at 0, before every event");
            const bool control = field[1] == "control";
            if (field.size() != 3)
                return fail(control ? "control takes keyboard or joystick" : "sound takes on or off");
            // The reference and the two words below let one set of checks serve both settings.
            auto& setting = control ? replay.start.keyboardControl : replay.start.soundOn;
            if (setting) return fail("the start's " + field[1] + " is set twice");
            const char* yes = control ? "keyboard" : "on";
            const char* no = control ? "joystick" : "off";
            if (field[2] != yes && field[2] != no)
                return fail(std::string(field[1]) + " takes " + yes + " or " + no + ", not '" + field[2] +
                            "'");
            setting = field[2] == yes;
            continue;
        }

        ReplayEvent e;
        bool byPass = false;
        long long n = 0;
        const std::string& when = field[0];
        // The first letter decides the clock: "p12" is main-loop pass 12, "1500" is 1500 ms of
        // game time. Passes count from 1, milliseconds from 0.
        if (when[0] == 'p') {
            if (!parseInt(when.substr(1), 1, 1LL << 40, n))
                return fail("'" + when + "' is no pass number (p1, p2, ...)");
            byPass = true;
            e.pass = static_cast<long>(n);
        } else {
            if (!parseInt(when, 0, 1LL << 50, n))
                return fail("'" + when + "' is neither milliseconds of game time nor a pass (pN)");
            e.whenMs = n;
        }
        if (field.size() < 2) return fail("an event is missing after '" + when + "'");
        const std::string& kind = field[1];
        if (kind == "key") {
            if (field.size() != 3) return fail("a key event names exactly one key");
            const auto key = keyFromName(field[2]);
            if (!key) return fail("'" + field[2] + "' is no key name");
            e.kind = ReplayEvent::Kind::KeyPress;
            e.key = *key;
        } else if (kind == "stick") {
            if (field.size() != 5) return fail("a stick event has X, Y and BUTTON");
            long long x = 0, y = 0, b = 0;
            if (!parseInt(field[2], 0, 255, x) || !parseInt(field[3], 0, 255, y))
                return fail("stick readings are whole numbers from 0 to 255");
            if (!parseInt(field[4], 0, 1, b)) return fail("the stick's button is 0 or 1");
            e.kind = ReplayEvent::Kind::Stick;
            e.x = static_cast<int>(x);
            e.y = static_cast<int>(y);
            e.button = b == 1;
        } else if (kind == "quit") {
            if (field.size() != 2) return fail("quit takes nothing after it");
            e.kind = ReplayEvent::Kind::Quit;
        } else if (kind == "practice") {
            if (field.size() != 2) return fail("practice takes nothing after it");
            e.kind = ReplayEvent::Kind::Practice;
        } else {
            return fail("'" + kind + "' is no event (key, stick, quit, practice, control or sound)");
        }
        // Each list is kept in order by itself, and a pass is never compared with a time, so the
        // two kinds may be mixed freely in the file. Equal moments are allowed and keep the order
        // of the lines: 100, 100, 250 is accepted, but a 99 after them is refused.
        auto& list = byPass ? replay.byPass : replay.timed;
        if (!list.empty() && (byPass ? list.back().pass > e.pass : list.back().whenMs > e.whenMs))
            return fail("events must not go back in time");
        list.push_back(e);
    }
    return replay;
}

std::optional<Replay> readReplay(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file leaves an empty text, which parses to a replay without events, not to an
    // error.
    text << in.rdbuf();
    return parseReplay(text.str(), path, error);
}

std::string replayKeyName(const Key& key) {
    // The counterpart of keyFromName: both must use the same range of 33 to 126, or a recorded key
    // would not read back as itself. Other keys get the first matching name in the table.
    if (key.length == 1) {
        const auto c = static_cast<unsigned char>(key.first);
        if (c > 32 && c < 127) return std::string(1, key.first);
    }
    for (const KeyName& k : keyNames())
        if (k.key == key) return k.name;
    // An empty result means the key has no name; written into a line as it is, it would leave a
    // key event that parseReplay refuses.
    return "";
}

}  // namespace vorlane
