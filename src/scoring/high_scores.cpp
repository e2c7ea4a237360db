// The high-score table: reading and writing its file, the name entry after a game, and the view from the
// menu. The file is only ever replaced whole: the new bytes go to a file beside it, reach the disk, then take
// its name.
#include "scoring/high_scores.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "scoring/scoring.hpp"

namespace vorlane {

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Reads the file's fields one after another, as the game's file layer does: a field may end at a comma, so a
// line can hold more than one.
struct FieldReader {
    std::string_view bytes;
    std::size_t at = 0;

    bool atEnd() const { return at >= bytes.size(); }
    char peek() const { return bytes[at]; }

    void skipBlanks() {
        while (!atEnd() && peek() == ' ') ++at;
    }

    // Steps over one line end: CR LF, a lone LF or a lone CR.
    void passLineEnd() {
        if (atEnd()) return;
        if (peek() == '\r') {
            ++at;
            if (!atEnd() && peek() == '\n') ++at;
        } else if (peek() == '\n') {
            ++at;
        }
    }

    // Leading blanks are dropped; the name runs to a comma or the end of the line, blanks inside it kept.
    std::string name() {
        skipBlanks();
        const std::size_t start = at;
        while (!atEnd() && peek() != ',' && !isLineEnd(peek())) ++at;
        std::string out(bytes.substr(start, at - start));
        if (!atEnd() && peek() == ',')
            ++at;
        else
            passLineEnd();
        return out;
    }

    // The number runs to a blank, a comma or the end of the line; whatever follows on its line is passed
    // over.
    float number() {
        skipBlanks();
        const std::size_t start = at;
        while (!atEnd() && peek() != ' ' && peek() != ',' && !isLineEnd(peek())) ++at;
        const float value = scoreValue(bytes.substr(start, at - start));
        while (!atEnd() && !isLineEnd(peek())) ++at;
        passLineEnd();
        return value;
    }

    // The value of the number at the start of a field: sign, digits, a fraction and an exponent ("1.5E+07",
    // the way a wide score is printed). A field that does not start with a number reads as 0; beyond the
    // largest single-precision value a score stays at that value.
    static float scoreValue(std::string_view field) {
        std::size_t i = 0;
        std::string text;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
        std::size_t digits = 0;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') text += field[i++], ++digits;
        if (i < field.size() && field[i] == '.') {
            text += field[i++];
            while (i < field.size() && field[i] >= '0' && field[i] <= '9') text += field[i++], ++digits;
        }
        if (digits == 0) return 0;
        if (i < field.size() && (field[i] == 'E' || field[i] == 'e' || field[i] == 'D' || field[i] == 'd')) {
            std::size_t j = i + 1;
            std::string exponent = "e";
            if (j < field.size() && (field[j] == '+' || field[j] == '-')) exponent += field[j++];
            const std::size_t firstDigit = j;
            while (j < field.size() && field[j] >= '0' && field[j] <= '9') exponent += field[j++];
            if (j > firstDigit) text += exponent;
        }
        const double value = std::strtod(text.c_str(), nullptr);
        if (!(std::fabs(value) <= FLT_MAX)) return value < 0 ? -FLT_MAX : FLT_MAX;
        return static_cast<float>(value);
    }
};

[[noreturn]] void fileFailure(const std::string& path, const char* what, int error) {
    throw GameFailure("the high-score file \"" + path + "\" " + what + ": " +
                      std::generic_category().message(error));
}

// The whole file, or nothing when there is no such file.
std::optional<std::string> readFileIfAny(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fileFailure(path, "cannot be read", errno);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fileFailure(path, "cannot be read", error);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A write that failed half-way: the partial file beside the table goes, the table itself was never touched.
[[noreturn]] void abandonTemporary(int fd, const std::string& temporary, const std::string& path, int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    fileFailure(path, "cannot be written", error);
}

// Replaces `path` by `bytes` so that the file holds either its old bytes or all the new ones, whatever
// happens meanwhile: the bytes are written to a file beside it, flushed to the disk and only then renamed
// over it.
void replaceFile(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fileFailure(path, "cannot be written", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandonTemporary(fd, temporary, path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) abandonTemporary(fd, temporary, path, errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fileFailure(path, "cannot be written", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fileFailure(path, "cannot be replaced", error);
    }
    // The new name reaches the disk with its directory; the file is already whole, so this is only a flush.
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (directory.empty()) directory = ".";
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

std::optional<HighScoreTable> parseHighScores(std::string_view bytes) {
    FieldReader in{bytes};
    HighScoreTable table;
    for (std::size_t i = 0; i < 5; ++i) {
        if (in.atEnd()) return std::nullopt;
        table.slots[i].name = in.name();
        if (in.atEnd()) return std::nullopt;
        table.slots[i].score = in.number();
    }
    return table;
}

std::string formatHighScores(const HighScoreTable& table) {
    std::string out;
    for (std::size_t i = 0; i < 5; ++i) {
        out += table.slots[i].name;
        out += "\r\n";
        out += formatNumber(table.slots[i].score);
        out += "\r\n";
    }
    return out;
}

HighScoreTable defaultHighScores() {
    HighScoreTable table;
    constexpr float scores[5] = {10000, 8000, 6000, 5000, 2000};
    for (std::size_t i = 0; i < 5; ++i) table.slots[i] = {"   ", scores[i]};
    return table;
}

int rankFor(const HighScoreTable& table, float score) {
    for (int r = 1; r <= 5; ++r)
        if (table.slots[static_cast<std::size_t>(r - 1)].score < score) return r;
    return 0;
}

void insertHighScore(HighScoreTable& table, int rank, const std::string& name, float score) {
    if (rank < 1 || rank > 5) return;
    for (int j = 5; j >= rank; --j)
        table.slots[static_cast<std::size_t>(j)] = table.slots[static_cast<std::size_t>(j - 1)];
    table.slots[static_cast<std::size_t>(rank - 1)] = {name, score};
}

void saveHighScores(const std::string& path, const HighScoreTable& table) {
    replaceFile(path, formatHighScores(table));
}

void loadHighScores(Game& g) {
    const std::string& path = g.highScorePath;
    const std::optional<std::string> bytes = readFileIfAny(path);
    std::optional<HighScoreTable> table = bytes ? parseHighScores(*bytes) : std::nullopt;
    if (!table) {
        // Missing, empty or cut short: the default table takes its place. Whatever the old file held is kept
        // beside it, so a damaged table can still be mended by hand.
        if (bytes && !bytes->empty()) {
            replaceFile(path + ".bak", *bytes);
            g.host.fileSaved(path + ".bak");
        }
        const std::string fresh = formatHighScores(defaultHighScores());
        replaceFile(path, fresh);
        g.host.fileSaved(path);
        // The table is what the new file reads back as: the names of three blanks become empty names.
        table = parseHighScores(fresh);
    }
    g.highScores = *table;

    discardPendingKeys(g);
    moveCursor(g.screen, 25, 26);
    printText(g.screen, "Press any key to Continue...");
    waitForKey(g);
}

Stage enterHighScore(Game& g) {
    const int rank = g.highScoreRank;
    if (rank < 1 || rank > 5) return Stage::ShowMenu;
    Screen& s = g.screen;
    clearScreen(s);
    moveCursor(s, 10, 12);
    printText(s, "High Score !!", true);
    moveCursor(s, 15, 12);
    printText(s, " #");
    printNumber(s, static_cast<float>(rank));
    printText(s, " - ");  // the name starts in column 20
    moveCursor(s, keep, keep, Cursor::Shown);

    std::string name;
    int count = 0;
    while (count < 10) {
        const Key k = waitForKey(g);
        if (k.length != 1) continue;  // arrows and other extended keys have no place in a name
        const auto c = static_cast<unsigned char>(k.first);
        if (c == 13) break;
        if (c == 8) {
            if (count == 0) continue;
            const int column = s.cursorColumn - 1;
            moveCursor(s, keep, column);
            printText(s, " ");
            moveCursor(s, keep, column);
            --count;
            name.pop_back();
            continue;
        }
        // A comma would split the name in two when the file is read back; Esc, Tab and the other control
        // characters would print as odd shapes and cannot be typed back in.
        if (c == ',' || c < 32 || c == 127) continue;
        printText(s, k.text());
        name += k.text();
        ++count;
    }

    insertHighScore(g.highScores, rank, name, g.state.score);
    saveHighScores(g.highScorePath, g.highScores);
    g.host.fileSaved(g.highScorePath);
    clearScreen(s);
    return Stage::ShowHighScores;
}

Stage showHighScores(Game& g) {
    Screen& s = g.screen;
    clearScreen(s);
    moveCursor(s, 5, 14);
    printText(s, "High Scores", true);
    for (std::size_t i = 0; i < 5; ++i) {
        const HighScoreEntry& e = g.highScores.slots[i];
        moveCursor(s, static_cast<int>(i) + 8, 8);
        printFormatted(s, "\\        \\ - #######",
                       {FormatItem{false, 0, e.name}, FormatItem{true, e.score, {}}});
    }
    return Stage::ShowMenu;
}

}  // namespace vorlane
