// SPDX-License-Identifier: GPL-3.0-or-later
// Reading replay files: a checking scan of every line first, then cursors that read the events as the game
// reaches them, a piece of the file at a time; and the names of keys for recordings.
#include "replay/replay_file.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interface/host.hpp"
#include "replay/posix_io.hpp"

namespace vorlane {

namespace {

// The piece of the file a cursor holds; a whole line always fits, with room to read on. After it, a '\n' for
// a last line that has none and room for reading a line's bytes 64 at a time.
constexpr std::size_t pieceBytes = 64 * 1024;
constexpr std::size_t piecePadding = 64 + 1;
static_assert(pieceBytes > 4 * maxReplayLineBytes);

class MemorySource final : public ReplaySource {
  public:
    explicit MemorySource(std::string text) : text_(std::move(text)) {}
    long read(std::uint64_t offset, char* into, std::size_t size, std::string&) const override {
        if (offset >= text_.size()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, text_.size() - offset));
        std::memcpy(into, text_.data() + offset, n);
        return static_cast<long>(n);
    }

  private:
    std::string text_;
};

// A file read by position through the C library, unbuffered: the cursors read it in pieces of their own.
class FileSource final : public ReplaySource {
  public:
    explicit FileSource(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    long read(std::uint64_t offset, char* into, std::size_t size, std::string& error) const override {
#ifdef _WIN32
        const int seek = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET);
#else
        const int seek = fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
        if (seek != 0) {
            error = std::strerror(errno);
            return -1;
        }
        const std::size_t n = std::fread(into, 1, size, file_);
        if (n < size && std::ferror(file_)) {
            error = std::strerror(errno);
            std::clearerr(file_);
            return -1;
        }
        return static_cast<long>(n);
    }

  private:
    std::FILE* file_;
};

// The blanks that separate words: what the C library calls white space.
constexpr auto blanks = [] {
    std::array<bool, 256> t{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

bool blank(char c) {
    return blanks[static_cast<unsigned char>(c)];
}

// Bit i set where byte i of the 64 from `p` is a blank; bits from `size` on are left to the caller. The 64
// bytes may run past the line: the reader's pieces leave room for that after their end.
std::uint64_t blankMask(const char* p, std::size_t size) {
#if defined(__SSE2__)
    (void)size;
    std::uint64_t m = 0;
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i belowTab = _mm_set1_epi8('\t' - 1);
    const __m128i pastReturn = _mm_set1_epi8('\r' + 1);
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Tab to carriage return; bytes from 128 on compare as negative and so fall outside.
        const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, belowTab), _mm_cmplt_epi8(v, pastReturn));
        const __m128i blank = _mm_or_si128(control, _mm_cmpeq_epi8(v, space));
        m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(blank))} << (16 * i);
    }
    return m;
#else
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < size; ++i) m |= std::uint64_t{blanks[static_cast<unsigned char>(p[i])]} << i;
    return m;
#endif
}

// The words of a line, one after another, then empty ones. A short line (nearly every line) is first turned
// into a bit mask of its blanks, from which each word is found without a branch per byte; a longer one is
// scanned byte by byte. Every line the reader hands out is followed by a '\n' in its piece of the file, so
// the byte-by-byte scan of a word needs no check for the line's end.
class Words {
  public:
    explicit Words(std::string_view line) : p_(line.data()), end_(p_ + line.size()) {
        if (line.size() < 64) {
            blankBits_ = blankMask(p_, line.size()) | ~std::uint64_t{0} << line.size();
            short_ = true;
        }
    }

    std::string_view next() {
        if (short_) {
            if (blankBits_ == ~std::uint64_t{0}) return {};
            const int start = std::countr_zero(~blankBits_);
            const int stop = start + std::countr_zero(blankBits_ >> start);
            blankBits_ |= (std::uint64_t{1} << stop) - 1;
            return {p_ + start, static_cast<std::size_t>(stop - start)};
        }
        while (p_ < end_ && blank(*p_)) ++p_;
        const char* start = p_;
        while (!blank(*p_)) ++p_;
        return {start, static_cast<std::size_t>(p_ - start)};
    }

  private:
    const char* p_;
    const char* end_;
    std::uint64_t blankBits_ = 0;  // bit i: byte i of a short line is a blank, or past its end
    bool short_ = false;
};

// A whole number in decimal within [low, high] (0 <= low <= high < 2^60); a minus sign is allowed before a
// zero, as the reader always took it.
bool parseInt(std::string_view text, long long low, long long high, long long& out) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size()) return false;
    const auto most = static_cast<unsigned long long>(high);
    unsigned long long v = 0;
    for (; i < text.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (d > 9) return false;
        v = v * 10 + d;
        if (v > most) return false;
    }
    if (negative && v != 0) return false;
    if (v < static_cast<unsigned long long>(low)) return false;
    out = static_cast<long long>(v);
    return true;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The named keys, found by a name's length and its first and last letters (no two share all three), then
// compared letter by letter with the name in lower case.
class NamedKeys {
  public:
    NamedKeys() {
        for (const KeyName& k : keyNames()) {
            const std::string_view name = k.name;
            std::size_t slot = hash(name);
            while (slots_[slot].length != 0) slot = (slot + 1) % slots_.size();
            Slot& s = slots_[slot];
            s.length = static_cast<std::uint8_t>(name.size());
            for (std::size_t i = 0; i < name.size(); ++i) s.lowered[i] = lower(name[i]);
            s.key = k.key;
        }
    }

    // `name` has two letters or more.
    std::optional<Key> find(std::string_view name) const {
        if (name.size() > longest) return std::nullopt;
        for (std::size_t slot = hash(name); slots_[slot].length != 0; slot = (slot + 1) % slots_.size()) {
            const Slot& s = slots_[slot];
            if (s.length != name.size()) continue;
            std::size_t i = 0;
            while (i < name.size() && lower(name[i]) == s.lowered[i]) ++i;
            if (i == name.size()) return s.key;
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t longest = 12;
    struct Slot {
        char lowered[longest] = {};
        std::uint8_t length = 0;  // 0: an empty slot
        Key key;
    };
    static std::size_t hash(std::string_view name) {
        const auto first = static_cast<unsigned char>(lower(name.front()));
        const auto last = static_cast<unsigned char>(lower(name.back()));
        return (name.size() * 37 + first * 11 + last) % 64;
    }
    std::array<Slot, 64> slots_{};
};

const NamedKeys namedKeys;

std::optional<Key> keyFromName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c > 32 && c < 127) return Key::character(name[0]);
        return std::nullopt;
    }
    if (name.empty()) return std::nullopt;
    return namedKeys.find(name);
}

// What one line says.
enum class LineKind { Nothing, Event, Setting, Bad };

struct ParsedLine {
    LineKind kind = LineKind::Nothing;
    ReplayEvent event;
    bool controlSetting = false;  // with Setting: control, else sound
    bool settingOn = false;       // keyboard, or sound on
    std::string problem;          // with Bad
};

// The common shapes of a line, as recordings write them ("120 key Left", "p7 stick 140 70 0", "300 quit"),
// with one blank between words: read straight through. False for any other line (which may still be well
// formed), and only true where the full reading below gives the same event.
bool quickEvent(std::string_view line, ReplayEvent& e) {
    const char* p = line.data();
    const char* const end = p + line.size();
    auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9; };
    const bool byPass = *p == 'p';
    if (byPass) ++p;
    if (!digit(*p)) return false;
    std::uint64_t when = 0;
    const char* first = p;
    while (digit(*p))
        when = when * 10 + static_cast<unsigned>(*p++ - '0');  // the '\n' after the line stops it
    if (p - first > 16 || *p != ' ' || (byPass ? when < 1 || when > (1ULL << 40) : when > maxGameMs))
        return false;
    ++p;
    e = ReplayEvent{};
    e.when = static_cast<std::int64_t>(when);
    e.byPass = byPass;
    const auto left = static_cast<std::size_t>(end - p);
    if (left > 4 && std::memcmp(p, "key ", 4) == 0) {
        const auto key = keyFromName(std::string_view(p + 4, left - 4));
        if (!key) return false;
        e.kind = ReplayEvent::Kind::KeyPress;
        e.keyFirst = key->first;
        e.keySecond = key->second;
        e.keyLength = static_cast<std::uint8_t>(key->length);
        return true;
    }
    if (left > 6 && std::memcmp(p, "stick ", 6) == 0) {
        p += 6;
        unsigned reading[2];
        for (unsigned& r : reading) {
            const char* start = p;
            r = 0;
            while (digit(*p)) r = r * 10 + static_cast<unsigned>(*p++ - '0');
            if (p == start || p - start > 3 || r > 255 || *p != ' ') return false;
            ++p;
        }
        if (end - p != 1 || (*p != '0' && *p != '1')) return false;
        e.kind = ReplayEvent::Kind::Stick;
        e.x = static_cast<std::uint8_t>(reading[0]);
        e.y = static_cast<std::uint8_t>(reading[1]);
        e.button = *p == '1';
        return true;
    }
    if (left == 4 && std::memcmp(p, "quit", 4) == 0) {
        e.kind = ReplayEvent::Kind::Quit;
        return true;
    }
    return false;
}

// `anyEventBefore`: a start setting is refused after an event. `line` is followed by a '\n' (see Words).
// `quick`: the common shapes are read straight through first (off only to hold the two readings against
// each other).
void parseLine(std::string_view line, bool anyEventBefore, ParsedLine& out, bool quick = true) {
    if (quick && !line.empty() && quickEvent(line, out.event)) {
        out.kind = LineKind::Event;
        return;
    }
    Words words(line);
    out.kind = LineKind::Nothing;
    const std::string_view when = words.next();
    if (when.empty() || when[0] == '#') return;
    auto bad = [&](std::string what) {
        out.kind = LineKind::Bad;
        out.problem = std::move(what);
    };
    const std::string_view kind = words.next();

    if (kind == "control" || kind == "sound") {
        const bool control = kind == "control";
        const std::string what(kind);
        long long at = 0;
        if (!parseInt(when, 0, 0, at) || anyEventBefore)
            return bad("'" + what + "' is a start setting: it goes at 0, before every event");
        const std::string_view value = words.next();
        if (value.empty() || !words.next().empty())
            return bad(control ? "control takes keyboard or joystick" : "sound takes on or off");
        const char* yes = control ? "keyboard" : "on";
        const char* no = control ? "joystick" : "off";
        if (value != yes && value != no)
            return bad(what + " takes " + yes + " or " + no + ", not " + excerpt(value));
        out.kind = LineKind::Setting;
        out.controlSetting = control;
        out.settingOn = value == yes;
        return;
    }

    ReplayEvent& e = out.event;
    e = ReplayEvent{};
    long long n = 0;
    if (when[0] == 'p') {
        if (!parseInt(when.substr(1), 1, 1LL << 40, n))
            return bad(excerpt(when) + " is no pass number (p1, p2, ...)");
        e.byPass = true;
    } else if (!parseInt(when, 0, maxGameMs, n)) {
        if (parseInt(when, 0, 1LL << 59, n))
            return bad(excerpt(when) + " ms is beyond a year of game time (" + std::to_string(maxGameMs) +
                       ")");
        return bad(excerpt(when) + " is neither milliseconds of game time nor a pass (pN)");
    }
    e.when = n;
    if (kind.empty()) return bad("an event is missing after " + excerpt(when));
    if (kind == "key") {
        const std::string_view name = words.next();
        if (name.empty() || !words.next().empty()) return bad("a key event names exactly one key");
        const auto key = keyFromName(name);
        if (!key) return bad(excerpt(name) + " is no key name");
        e.kind = ReplayEvent::Kind::KeyPress;
        e.keyFirst = key->first;
        e.keySecond = key->second;
        e.keyLength = static_cast<std::uint8_t>(key->length);
    } else if (kind == "stick") {
        const std::string_view xs = words.next(), ys = words.next(), bs = words.next();
        if (bs.empty() || !words.next().empty()) return bad("a stick event has X, Y and BUTTON");
        long long x = 0, y = 0, b = 0;
        if (!parseInt(xs, 0, 255, x) || !parseInt(ys, 0, 255, y))
            return bad("stick readings are whole numbers from 0 to 255");
        if (!parseInt(bs, 0, 1, b)) return bad("the stick's button is 0 or 1");
        e.kind = ReplayEvent::Kind::Stick;
        e.x = static_cast<std::uint8_t>(x);
        e.y = static_cast<std::uint8_t>(y);
        e.button = b == 1;
    } else if (kind == "quit") {
        if (!words.next().empty()) return bad("quit takes nothing after it");
        e.kind = ReplayEvent::Kind::Quit;
    } else if (kind == "practice") {
        if (!words.next().empty()) return bad("practice takes nothing after it");
        e.kind = ReplayEvent::Kind::Practice;
    } else {
        return bad(excerpt(kind) + " is no event (key, stick, quit, practice, control or sound)");
    }
    out.kind = LineKind::Event;
}

}  // namespace

namespace {

// A line held as the reader's pieces hold it: a '\n' after it, and room to read on past it.
std::string heldAsInAPiece(std::string_view line) {
    std::string held(line);
    held += '\n';
    held.append(piecePadding, '\0');
    return held;
}

}  // namespace

bool readReplayLineQuickly(std::string_view line, ReplayEvent& event) {
    const std::string held = heldAsInAPiece(line);
    return !line.empty() && quickEvent(std::string_view(held).substr(0, line.size()), event);
}

ReplayLineReading readReplayLineFully(std::string_view line) {
    const std::string held = heldAsInAPiece(line);
    ParsedLine parsed;
    parseLine(std::string_view(held).substr(0, line.size()), false, parsed, false);
    ReplayLineReading out;
    out.event = parsed.event;
    out.problem = parsed.problem;
    switch (parsed.kind) {
        case LineKind::Nothing:
            out.kind = ReplayLineReading::Kind::Nothing;
            break;
        case LineKind::Event:
            out.kind = ReplayLineReading::Kind::Event;
            break;
        case LineKind::Setting:
            out.kind = ReplayLineReading::Kind::Setting;
            break;
        case LineKind::Bad:
            out.kind = ReplayLineReading::Kind::Bad;
            break;
    }
    return out;
}

// A replay's lines, read a piece at a time from its source.
struct ReplayCursor::Lines {
    enum class Status { Line, End, TooLong, Unreadable };

    Lines(std::shared_ptr<const ReplaySource> src, std::string fileName)
        : source(std::move(src)), name(std::move(fileName)), piece(new char[pieceBytes + piecePadding]()) {}

    // The next line, its '\n' left off (but still there after it); `lineNumber` counts it.
    Status next(std::string_view& line, std::string& error) {
        for (;;) {
            const char* start = piece.get() + begin;
            const std::size_t held = end - begin;
            if (const void* nl = std::memchr(start, '\n', held)) {
                const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
                ++lineNumber;
                begin += n + 1;
                line = std::string_view(start, n);
                return fits(line) ? Status::Line : Status::TooLong;
            }
            if (held > maxReplayLineBytes + 1) {
                ++lineNumber;
                return Status::TooLong;
            }
            if (ended) {
                if (held == 0) return Status::End;
                ++lineNumber;
                begin = end;
                piece[end] = '\n';  // the last line has none of its own: every line handed out ends in one
                line = std::string_view(start, held);
                return fits(line) ? Status::Line : Status::TooLong;
            }
            std::memmove(piece.get(), start, held);
            begin = 0;
            end = held;
            const long got = source->read(offset, piece.get() + end, pieceBytes - end, error);
            if (got < 0) return Status::Unreadable;
            if (got == 0) ended = true;
            offset += static_cast<std::uint64_t>(got);
            end += static_cast<std::size_t>(got);
        }
    }

    static bool fits(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line.size() <= maxReplayLineBytes;
    }

    std::string at() const { return name + ":" + std::to_string(lineNumber) + ": "; }

    std::shared_ptr<const ReplaySource> source;
    std::string name;
    std::unique_ptr<char[]> piece;
    std::size_t begin = 0, end = 0;
    std::uint64_t offset = 0;
    bool ended = false;
    long long lineNumber = 0;
};

namespace {

std::string tooLong() {
    return "the line is longer than " + std::to_string(maxReplayLineBytes) + " bytes";
}

// The checking scan: every line well formed, start settings first, each kind of event in time order.
std::optional<Replay> check(std::shared_ptr<const ReplaySource> source, const std::string& name,
                            std::string& error, const CommentCheck& comments) {
    Replay replay;
    replay.name = name;
    replay.source = source;
    ReplayCursor::Lines lines(std::move(source), name);
    ParsedLine parsed;
    std::int64_t lastTimed = 0, lastPass = 0;
    std::string why;
    for (std::string_view line;;) {
        switch (lines.next(line, why)) {
            case ReplayCursor::Lines::Status::End:
                return replay;
            case ReplayCursor::Lines::Status::TooLong:
                error = lines.at() + tooLong();
                return std::nullopt;
            case ReplayCursor::Lines::Status::Unreadable:
                error = name + ": cannot be read: " + why;
                return std::nullopt;
            case ReplayCursor::Lines::Status::Line:
                break;
        }
        if (comments && !line.empty() && line[0] == '#') {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::string problem = comments(line, lines.lineNumber);
            if (!problem.empty()) {
                error = lines.at() + problem;
                return std::nullopt;
            }
            continue;
        }
        parseLine(line, replay.timedEvents + replay.passEvents > 0, parsed);
        switch (parsed.kind) {
            case LineKind::Nothing:
                break;
            case LineKind::Bad:
                error = lines.at() + parsed.problem;
                return std::nullopt;
            case LineKind::Setting: {
                auto& setting = parsed.controlSetting ? replay.start.keyboardControl : replay.start.soundOn;
                if (setting) {
                    error = lines.at() + "the start's " + (parsed.controlSetting ? "control" : "sound") +
                            " is set twice";
                    return std::nullopt;
                }
                setting = parsed.settingOn;
                break;
            }
            case LineKind::Event: {
                const ReplayEvent& e = parsed.event;
                std::int64_t& last = e.byPass ? lastPass : lastTimed;
                if (e.when < last) {
                    error = lines.at() + "events must not go back in time";
                    return std::nullopt;
                }
                last = e.when;
                ++(e.byPass ? replay.passEvents : replay.timedEvents);
                break;
            }
        }
    }
}

// A read error part way through the scan makes the file unreadable too.
std::optional<Replay> checkFile(std::shared_ptr<const ReplaySource> source, const std::string& path,
                                std::string& error, bool* unreadable, const CommentCheck& comments) {
    auto replay = check(std::move(source), path, error, comments);
    if (!replay && unreadable) *unreadable = error.rfind(path + ": cannot be read: ", 0) == 0;
    return replay;
}

}  // namespace

std::optional<Replay> parseReplay(std::string text, const std::string& name, std::string& error,
                                  const CommentCheck& comments) {
    return check(std::make_shared<MemorySource>(std::move(text)), name, error, comments);
}

std::optional<Replay> readReplay(const std::string& path, std::string& error, bool* unreadable,
                                 const CommentCheck& comments) {
    if (unreadable) *unreadable = false;
    auto cannot = [&](const std::string& why) {
        error = path + ": cannot be read: " + why;
        if (unreadable) *unreadable = true;
        return std::nullopt;
    };
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return cannot(std::strerror(errno));
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0) {
        const int e = errno;
        std::fclose(file);
        return cannot(std::strerror(e));
    }
    if (S_ISREG(st.st_mode))
        return checkFile(std::make_shared<FileSource>(file), path, error, unreadable, comments);
    if (!S_ISFIFO(st.st_mode)) {
        std::fclose(file);
        return cannot(S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file or a FIFO");
    }
    // A pipe can be read only once: what comes through it is kept in a temporary file (not in memory), which
    // the scan and the cursors then read as they would the replay itself.
    std::FILE* spool = std::tmpfile();
    if (!spool) {
        const int e = errno;
        std::fclose(file);
        return cannot(std::string("no temporary file for it: ") + std::strerror(e));
    }
    std::unique_ptr<char[]> piece(new char[pieceBytes]);
    for (;;) {
        const std::size_t n = std::fread(piece.get(), 1, pieceBytes, file);
        if ((n < pieceBytes && std::ferror(file)) || std::fwrite(piece.get(), 1, n, spool) != n) {
            const int e = errno;
            std::fclose(file);
            std::fclose(spool);
            return cannot(std::strerror(e));
        }
        if (n < pieceBytes) break;
    }
    std::fclose(file);
    if (std::fflush(spool) != 0) {
        const int e = errno;
        std::fclose(spool);
        return cannot(std::strerror(e));
    }
    return checkFile(std::make_shared<FileSource>(spool), path, error, unreadable, comments);
}

ReplayCursor::ReplayCursor(const Replay& replay, Events which)
    : lines_(std::make_unique<Lines>(replay.source, replay.name)),
      which_(which),
      left_(static_cast<long long>(which == Events::Timed    ? replay.timedEvents
                                   : which == Events::ByPass ? replay.passEvents
                                                             : replay.timedEvents + replay.passEvents)) {}
ReplayCursor::ReplayCursor(ReplayCursor&&) noexcept = default;
ReplayCursor& ReplayCursor::operator=(ReplayCursor&&) noexcept = default;
ReplayCursor::~ReplayCursor() = default;

const ReplayEvent* ReplayCursor::peek() {
    if (loaded_) return &event_;
    // Once the last event of its kind is read, the rest of the file is not read again.
    if (left_ <= 0) atEnd_ = true;
    if (atEnd_) return nullptr;
    std::string why;
    for (std::string_view line;;) {
        switch (lines_->next(line, why)) {
            case Lines::Status::End:
                atEnd_ = true;
                return nullptr;
            case Lines::Status::TooLong:
                throw GameFailure(lines_->at() + tooLong() + " (the replay changed while it played)");
            case Lines::Status::Unreadable:
                throw GameFailure(lines_->name + ": cannot be read: " + why);
            case Lines::Status::Line:
                break;
        }
        // Lines of the other kind are passed over on their first letter.
        std::size_t i = 0;
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size() || line[i] == '#') continue;
        if (which_ == Events::Timed && line[i] == 'p') continue;
        if (which_ == Events::ByPass && line[i] != 'p') continue;
        if (i == 0 && quickEvent(line, event_)) {
            loaded_ = true;
            --left_;
            return &event_;
        }
        ParsedLine parsed;
        parseLine(line, false, parsed);
        if (parsed.kind == LineKind::Bad)
            throw GameFailure(lines_->at() + parsed.problem + " (the replay changed while it played)");
        if (parsed.kind != LineKind::Event) continue;
        event_ = parsed.event;
        loaded_ = true;
        --left_;
        return &event_;
    }
}

ReplayComments::ReplayComments(const Replay& replay)
    : lines_(std::make_unique<ReplayCursor::Lines>(replay.source, replay.name)) {}
ReplayComments::ReplayComments(ReplayComments&&) noexcept = default;
ReplayComments& ReplayComments::operator=(ReplayComments&&) noexcept = default;
ReplayComments::~ReplayComments() = default;

std::optional<std::string_view> ReplayComments::next() {
    std::string why;
    for (std::string_view line;;) {
        switch (lines_->next(line, why)) {
            case ReplayCursor::Lines::Status::End:
                return std::nullopt;
            case ReplayCursor::Lines::Status::TooLong:
                throw GameFailure(lines_->at() + tooLong() + " (the replay changed while it played)");
            case ReplayCursor::Lines::Status::Unreadable:
                throw GameFailure(lines_->name + ": cannot be read: " + why);
            case ReplayCursor::Lines::Status::Line:
                break;
        }
        if (line.empty() || line[0] != '#') continue;
        if (line.back() == '\r') line.remove_suffix(1);
        return line;
    }
}

std::string replayKeyName(const Key& key) {
    if (key.length == 1) {
        const auto c = static_cast<unsigned char>(key.first);
        if (c > 32 && c < 127) return std::string(1, key.first);
    }
    for (const KeyName& k : keyNames())
        if (k.key == key) return k.name;
    return "";
}

std::string excerpt(std::string_view word) {
    constexpr std::size_t most = 24;
    std::string out = "'";
    for (std::size_t i = 0; i < word.size() && i < most; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (word.size() > most) out += "...";
    return out + "'";
}

}  // namespace vorlane
