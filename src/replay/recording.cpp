// SPDX-License-Identifier: GPL-3.0-or-later
// The comment lines of run recordings, and the recording file written as the run goes.
#include "replay/recording.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "game/game.hpp"
#include "interface/host.hpp"
#include "replay/posix_io.hpp"
#include "replay/replay_file.hpp"
#include "scoring/high_scores.hpp"

namespace vorlane {

namespace {

// A score written so that it reads back to the same single-precision value.
std::string scoreText(float score) {
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart, so strtof in floatNumber
    // gives back the very same value; with fewer, claimHolds could find a difference that is only
    // rounding.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(score));
    return buf;
}

// A name in double quotes: quote, backslash and any byte outside printable ASCII escaped as \xNN.
std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (const char ch : name) {
        // Through unsigned char, a byte above 127 stays between 128 and 255; a negative char would
        // be widened and printed as eight hex digits instead of two.
        const auto c = static_cast<unsigned char>(ch);
        // Escaping the quote lets fields take the next quote as the end of the value, and escaping
        // control bytes keeps a name with a line break on one line. A name A"B becomes "A\x22B".
        if (c == '"' || c == '\\' || c < 32 || c > 126) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Undoes quotedName. The outer quotes must be there, and \xNN is the only escape accepted; other
// bytes are taken as they stand.
std::optional<std::string> unquoted(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // After the backslash there must be room for x, two digits and still the closing quote. In
        // "\x41" the backslash is at 1 and the closing quote at 5, just inside the size of 6; one
        // digit less and the escape is refused.
        if (i + 4 >= text.size() || text[i + 1] != 'x') return std::nullopt;
        const std::string hex(text.substr(i + 2, 2));
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        // strtol must have used both characters: "4G" stops after the first and is refused.
        if (end != hex.c_str() + 2) return std::nullopt;
        out += static_cast<char>(v);
        // Steps over x and the two digits; the loop's own step then passes the last of them.
        i += 3;
    }
    return out;
}

// The words KEY=VALUE after a comment's leading "# WORD "; a quoted value may hold blanks.
std::optional<std::map<std::string, std::string>> fields(std::string_view line, std::string_view word) {
    // eachLine cuts at the line feed only, so a file with CR LF line ends leaves the CR here,
    // where it would become part of the last value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string lead = "# " + std::string(word) + " ";
    // The blank at the end of lead makes the word match whole: "# results " is not taken for
    // "result". No value means either another kind of line or a malformed one; ClaimCheck tells
    // them apart with isClaimLine first.
    if (line.substr(0, lead.size()) != lead) return std::nullopt;
    std::map<std::string, std::string> out;
    std::size_t i = lead.size();
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const std::size_t eq = line.find('=', i);
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string key(line.substr(i, eq - i));
        std::size_t end = eq + 1;
        // The quotes stay part of the stored value, because unquoted expects them. An opening
        // quote that is never closed spoils the whole line.
        if (end < line.size() && line[end] == '"') {
            ++end;
            while (end < line.size() && line[end] != '"') ++end;
            if (end >= line.size()) return std::nullopt;
            ++end;
        } else {
            while (end < line.size() && line[end] != ' ') ++end;
        }
        // A key given twice keeps its last value.
        out[key] = std::string(line.substr(eq + 1, end - eq - 1));
        i = end;
    }
    return out;
}

// True only if the whole value is a decimal number that fits. On false, out may still have been
// overwritten, so callers must not use it then.
bool wholeNumber(const std::map<std::string, std::string>& f, const char* key, long long& out) {
    const auto it = f.find(key);
    // An empty value is refused here because strtoll would read nothing, stop at the terminator
    // and pass the last test as 0.
    if (it == f.end() || it->second.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like one.
    errno = 0;
    out = std::strtoll(it->second.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Sets no range: "inf", "nan" and values too large for a float pass here. scoreField refuses them
// with isfinite.
bool floatNumber(const std::map<std::string, std::string>& f, const char* key, float& out) {
    const auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return false;
    char* end = nullptr;
    out = std::strtof(it->second.c_str(), &end);
    return *end == '\0';
}

// Hands over each line that starts with '#', without its line feed; the steps of the run between
// them are skipped. A last line without a line feed counts too.
template <typename Each>
void eachLine(std::string_view text, Each each) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (text[at] == '#') each(text.substr(at, end - at));
        at = end + 1;
    }
}

// A field's value as a claim line must give it: "" when it does, else what is wrong.
std::string wholeField(const std::map<std::string, std::string>& f, const char* key, long long low,
                       long long high, long long& out) {
    if (!f.count(key)) return std::string("the line has no ") + key + "=";
    // wholeNumber fills out before the range is compared, so the order of these tests matters.
    if (!wholeNumber(f, key, out) || out < low || out > high)
        return std::string(key) + "=" + excerpt(f.at(key)) + " is no whole number from " +
               std::to_string(low) + " to " + std::to_string(high);
    return "";
}

std::string scoreField(const std::map<std::string, std::string>& f, float& out) {
    if (!f.count("score")) return "the line has no score=";
    if (!floatNumber(f, "score", out) || !std::isfinite(out))
        return "score=" + excerpt(f.at("score")) + " is no number";
    return "";
}

// Minutes are not split into hours, and part seconds are dropped: 125900 ms gives "2:05".
std::string minutesText(std::int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60));
    return buf;
}

}  // namespace

// Takes the result from the game's present state, so it must be called before that state is reset
// for another game. startLevel is not filled in here.
GameResult resultOf(const Game& g, int number, GameEnd how, int rank) {
    GameResult r;
    r.game = number;
    r.pass = g.passes;
    r.ms = g.clockUs / 1000;
    r.score = g.state.score;
    r.level = g.state.level;
    r.rooms = g.roomsCleared;
    r.end = how == GameEnd::Over ? "over" : "left";
    r.rank = rank;
    r.practice = g.practice;
    return r;
}

// Rank 0 stands for no rank; the "left" that resultOf sets is replaced at once.
GameResult unfinishedResult(const Game& g, int number) {
    GameResult r = resultOf(g, number, GameEnd::Left, 0);
    r.end = "unfinished";
    return r;
}

// A result line does not carry startLevel, so the played value is put into the copy before
// comparing; otherwise a correct claim could fail on a field it never stated.
bool claimHolds(const GameResult& claim, const GameResult& played) {
    GameResult c = claim;
    c.startLevel = played.startLevel;
    return c == played;
}

// parseResultComment and ClaimCheck::line read these same keys, so a key renamed or added here
// must be changed there too.
std::string resultComment(const GameResult& r) {
    return "# result game=" + std::to_string(r.game) + " pass=" + std::to_string(r.pass) +
           " ms=" + std::to_string(r.ms) + " score=" + scoreText(r.score) +
           " level=" + std::to_string(r.level) + " rooms=" + std::to_string(r.rooms) + " end=" + r.end +
           " rank=" + std::to_string(r.rank) + " practice=" + (r.practice ? "yes" : "no") + "\n";
}

// Checks only that the needed fields are present and are numbers. Ranges, the words allowed for
// end and the order of games are left to ClaimCheck.
std::optional<GameResult> parseResultComment(std::string_view line) {
    const auto f = fields(line, "result");
    if (!f) return std::nullopt;
    GameResult r;
    long long game = 0, pass = 0, ms = 0, level = 0, rooms = 0, rank = 0;
    if (!wholeNumber(*f, "game", game) || !wholeNumber(*f, "pass", pass) || !wholeNumber(*f, "ms", ms) ||
        !floatNumber(*f, "score", r.score) || !wholeNumber(*f, "level", level) ||
        !wholeNumber(*f, "rooms", rooms) || !wholeNumber(*f, "rank", rank) || !f->count("end"))
        return std::nullopt;
    r.game = static_cast<int>(game);
    r.pass = static_cast<long>(pass);
    r.ms = ms;
    r.level = static_cast<int>(level);
    r.rooms = static_cast<int>(rooms);
    r.rank = static_cast<int>(rank);
    r.end = f->at("end");
    // practice may be missing, which reads as no.
    r.practice = f->count("practice") && f->at("practice") == "yes";
    return r;
}

std::string describeResult(const GameResult& r) {
    const char* how = r.end == "over" ? "game over" : r.end == "left" ? "left by Esc" : "unfinished";
    std::string s = "game " + std::to_string(r.game) + ": score " + scoreText(r.score) + ", level " +
                    std::to_string(r.level) + ", " + std::to_string(r.rooms) +
                    (r.rooms == 1 ? " room" : " rooms") + " cleared, " + how + " at pass " +
                    std::to_string(r.pass) + " (" + minutesText(r.ms) + "), ";
    // Rank 0 is a game that did not enter the table.
    s += r.rank ? "rank " + std::to_string(r.rank) : std::string("no rank");
    if (r.practice) s += ", practice";
    return s;
}

std::string resultJson(const GameResult& r, bool withStartLevel) {
    const std::string startLevel =
        withStartLevel ? ", \"startLevel\": " + std::to_string(r.startLevel) : std::string();
    return "{\"game\": " + std::to_string(r.game) + ", \"pass\": " + std::to_string(r.pass) +
           ", \"ms\": " + std::to_string(r.ms) + ", \"score\": " + scoreText(r.score) +
           ", \"level\": " + std::to_string(r.level) + ", \"rooms\": " + std::to_string(r.rooms) +
           ", \"end\": \"" + r.end + "\", \"rank\": " + std::to_string(r.rank) +
           ", \"practice\": " + (r.practice ? "true" : "false") + startLevel + "}";
}

// Slot 0 is written as rank 1. The five lines together are what tableFromComments needs to rebuild
// the table.
std::string tableComments(const HighScoreTable& table) {
    std::string out;
    for (std::size_t i = 0; i < 5; ++i)
        out += "# table rank=" + std::to_string(i + 1) + " score=" + scoreText(table.slots[i].score) +
               " name=" + quotedName(table.slots[i].name) + "\n";
    return out;
}

// All or nothing: one malformed table line or one missing rank gives no table, and so does a text
// without table lines. If a rank is repeated, the last line wins here, while ClaimCheck refuses
// it.
std::optional<HighScoreTable> tableFromComments(std::string_view text) {
    HighScoreTable table;
    bool seen[5] = {};
    bool bad = false;
    eachLine(text, [&](std::string_view line) {
        const auto f = fields(line, "table");
        if (!f) return;
        long long rank = 0;
        float score = 0;
        const auto name = f->count("name") ? unquoted(f->at("name")) : std::nullopt;
        if (!wholeNumber(*f, "rank", rank) || rank < 1 || rank > 5 || !floatNumber(*f, "score", score) ||
            !name) {
            bad = true;
            return;
        }
        table.slots[static_cast<std::size_t>(rank - 1)] = {*name, score};
        seen[rank - 1] = true;
    });
    for (const bool s : seen)
        if (!s) bad = true;
    if (bad) return std::nullopt;
    return table;
}

HighScoreTable startingTable(std::string_view text) {
    if (auto table = tableFromComments(text)) return *table;
    // The defaults pass through the text form too, so they hold the values that form gives back.
    // parseHighScores must accept whatever formatHighScores writes, since its result is used
    // unchecked.
    return *parseHighScores(formatHighScores(defaultHighScores()));
}

// Keeps the order of the text; result lines that do not parse are passed over silently, so
// problems have to be reported through ClaimCheck.
std::vector<GameResult> resultsFromComments(std::string_view text) {
    std::vector<GameResult> out;
    eachLine(text, [&](std::string_view line) {
        if (auto r = parseResultComment(line)) out.push_back(*r);
    });
    return out;
}

// Looser than fields on purpose of reporting: a bare "# result", or one followed by a tab, counts
// as a claim, so that ClaimCheck::line can call it malformed instead of passing it as an ordinary
// comment. "# results" does not count.
bool isClaimLine(std::string_view line, std::string_view word) {
    if (line.size() < 2 + word.size() || line.substr(0, 2) != "# " || line.substr(2, word.size()) != word)
        return false;
    if (line.size() == 2 + word.size()) return true;
    const char after = line[2 + word.size()];
    return after == ' ' || after == '\t' || after == '\r';
}

// Takes the lines one by one in file order and gives "" for a good claim or any other line, else
// the problem. The members change only once a line has passed all its checks, so a refused line
// leaves no trace.
std::string ClaimCheck::line(std::string_view line, long long number) {
    if (isClaimLine(line, "result")) {
        const auto f = fields(line, "result");
        if (!f) return "a result line is KEY=VALUE words after \"# result \"";
        long long game = 0, n = 0;
        float score = 0;
        std::string problem = wholeField(*f, "game", 1, INT_MAX, game);
        // The upper bounds are those of the types parseResultComment casts to, so an accepted
        // number survives the cast. LONG_MAX follows the platform's long. The values in n are not
        // kept.
        const struct {
            const char* key;
            long long most;
        } counts[] = {
            {"pass", LONG_MAX}, {"ms", LLONG_MAX}, {"level", INT_MAX}, {"rooms", INT_MAX}, {"rank", INT_MAX}};
        for (const auto& c : counts)
            if (problem.empty()) problem = wholeField(*f, c.key, 0, c.most, n);
        if (problem.empty()) problem = scoreField(*f, score);
        if (!problem.empty()) return problem;
        if (!f->count("end")) return "the line has no end=";
        const std::string& end = f->at("end");
        if (end != "over" && end != "left" && end != "unfinished")
            return "end=" + excerpt(end) + " is none of over, left and unfinished";
        if (f->count("practice") && f->at("practice") != "yes" && f->at("practice") != "no")
            return "practice=" + excerpt(f->at("practice")) + " is neither yes nor no";
        // Numbers must rise but may leave gaps: after game 2, game 4 is accepted and a second game
        // 2 is not.
        if (game <= lastGame_)
            return "game " + std::to_string(game) + " comes after game " + std::to_string(lastGame_) +
                   ": results go in the order the games ended";
        lastGame_ = game;
        return "";
    }
    if (isClaimLine(line, "table")) {
        const auto f = fields(line, "table");
        if (!f) return "a table line is KEY=VALUE words after \"# table \"";
        long long rank = 0;
        float score = 0;
        std::string problem = wholeField(*f, "rank", 1, 5, rank);
        if (problem.empty()) problem = scoreField(*f, score);
        if (!problem.empty()) return problem;
        if (!f->count("name")) return "the line has no name=";
        const auto name = unquoted(f->at("name"));
        if (!name) return "name=" + excerpt(f->at("name")) + " is no quoted name";
        const auto slot = static_cast<std::size_t>(rank - 1);
        if (seen_[slot]) return "the table's rank " + std::to_string(rank) + " is given twice";
        seen_[slot] = true;
        table_.slots[slot] = {*name, score};
        // Kept for the message in finish. 0 means that no table line has been seen, so callers
        // must count lines from 1.
        if (firstTableLine_ == 0) firstTableLine_ = number;
        return "";
    }
    return "";
}

// To be called after the last line, since only then can a missing rank be known. A recording with
// no table at all is in order; an incomplete one is reported at its first table line, as in "3:
// the table has no rank 4".
std::string ClaimCheck::finish() const {
    if (firstTableLine_ == 0) return "";
    for (std::size_t i = 0; i < 5; ++i)
        if (!seen_[i])
            return std::to_string(firstTableLine_) + ": the table has no rank " + std::to_string(i + 1) +
                   " (a table is five lines, rank=1 to rank=5)";
    return "";
}

// Meaningful once finish has given "": before that, ranks not yet read still hold their initial
// slots.
HighScoreTable ClaimCheck::table() const {
    if (firstTableLine_ == 0) return startingTable("");
    return table_;
}

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows form takes its two arguments in the opposite order to localtime_r.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The formatted time must fit in 63 characters and the terminator; beyond that strftime leaves
    // the buffer's contents unspecified.
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// started and settings are inserted as they are, so neither may hold a line break: what followed
// it would no longer begin with '#'. The table goes in so that a replay can start from the same
// high scores.
std::string recordingHeader(const std::string& started, const std::string& settings,
                            const HighScoreTable& table) {
    return std::string("# vorlane recording\n# version ") + versionText + "\n# started " + started +
           "\n# settings " + settings + "\n" + tableComments(table);
}

RecordingFile::~RecordingFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string openFailure(const std::string& path, int error) {
    // A pipe that no program reads: the open would otherwise wait for one, and the window with it.
    if (error == ENXIO) return path + ": cannot be written: no program is reading the pipe";
    return path + ": cannot be written: " + std::strerror(error);
}

}  // namespace

// Writes to a path the user may have used before: an existing file is emptied, and a pipe or
// terminal is accepted too. create is the way that never replaces a file.
bool RecordingFile::open(const std::string& path, std::string& error) {
    path_ = path;
    // O_NONBLOCK makes opening a pipe without a reader fail with ENXIO instead of waiting, and
    // O_NOCTTY keeps a terminal from becoming the process's controlling one.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = openFailure(path, errno);
        return false;
    }
    // Zeroed, so that if fstat fails the mode matches neither a regular file nor a pipe below.
    struct stat st {};
    // Only a regular file is cut to nothing; ftruncate on a pipe or terminal would fail and make a
    // usable target look unusable.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
        error = openFailure(path, errno);
        ::close(fd_);
        // Marks the file as not open, so the destructor does not close the same descriptor number
        // again.
        fd_ = -1;
        return false;
    }
#ifndef _WIN32
    // Opened, a pipe (or a terminal) is written as any file is: the reader sets the pace. A pipe's reader
    // that goes away fails the next write (said once) instead of ending the game.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (S_ISFIFO(st.st_mode)) std::signal(SIGPIPE, SIG_IGN);
#endif
    return true;
}

// O_EXCL makes the test for an existing name and the creation one step, so no other program's file
// can be overwritten in between. Taken leaves error untouched, which lets the caller try another
// name.
RecordingFile::Created RecordingFile::create(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return Created::Yes;
    if (errno == EEXIST) return Created::Taken;
    error = openFailure(path, errno);
    return Created::No;
}

// Only the first failure is printed. The error number is passed in because later calls could
// change errno.
void RecordingFile::fail(const char* what, int error) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "vorlane: the recording %s %s: %s; the run goes on unrecorded\n", path_.c_str(),
                 what, std::strerror(error));
}

// Writes the whole text or, on a regular file, tries to leave none of it. A single call may take
// only part, hence the loop.
void RecordingFile::write(std::string_view text) {
    if (!active()) return;
    std::size_t done = 0;
    while (done < text.size()) {
#ifdef _WIN32
        // The C runtime's write takes an unsigned int count.
        const auto want = static_cast<unsigned>(std::min<std::size_t>(text.size() - done, 1u << 30));
#else
        const std::size_t want = text.size() - done;
#endif
        const ssize_t n = ::write(fd_, text.data() + done, want);
        // A signal that arrived before anything was written is no failure: the same bytes are
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing would otherwise be tried for ever. What part of these lines went is
            // cut off again, so the file still ends with a whole line and replays up to there.
            const int error = n < 0 ? errno : ENOSPC;
            // size_ still holds the length before this text: with 100 bytes in the file and 10 of
            // 30 written, it is cut from 110 back to 100. ftruncate does not move the write
            // position, so lseek must. On a pipe ftruncate fails and what went stays sent.
            if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0)
                ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
            fail("cannot be written", error);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    // Counted only when the whole text is out; the cut above relies on it.
    size_ += text.size();
}

void RecordingFile::sync() {
    // EINVAL comes from targets that cannot be flushed, such as a pipe, and is not taken as a
    // failure of the recording; nor is EROFS.
    if (active() && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("cannot be flushed", errno);
}

void RecordingFile::truncate(std::uint64_t size) {
    // Only ever shortens: a size at or past the present end changes nothing.
    if (!active() || size >= size_) return;
    // The write position has to move back with the end, or the next write would leave a gap of
    // zero bytes between them.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
        fail("cannot be cut back", errno);
        return;
    }
    size_ = size;
}

}  // namespace vorlane
