// SPDX-License-Identifier: GPL-3.0-or-later
// The high-score table: reading and writing its file, the name entry after a game, and the view from the
// menu. The file is kept by the host's storage, which only ever replaces it whole.
#include "scoring/high_scores.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "interface/host.hpp"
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

// A device or a pipe named as the table is never the game's to replace: the game ends, saying what it is.
[[noreturn]] void notAFile(const std::string& path, const std::string& kind) {
    throw GameFailure("the high-score file \"" + path + "\" is " + kind +
                      ", not a regular file: it is left as it is");
}

[[noreturn]] void fileFailure(const std::string& path, const StorageFailure& failure) {
    if (failure.notRegular) notAFile(path, failure.what());
    const char* what = failure.step == StorageFailure::Step::Read    ? "cannot be read"
                       : failure.step == StorageFailure::Step::Write ? "cannot be written"
                                                                     : "cannot be replaced";
    throw GameFailure("the high-score file \"" + path + "\" " + what + ": " + failure.what());
}

// The storage's steps, a failure told as the game's own: the file's name and the reason.
std::optional<StoredFile> loadFile(Storage& storage, const std::string& path) {
    try {
        std::optional<StoredFile> file = storage.load(path, highScoreFileMaxBytes);
        if (file && !file->regular) notAFile(path, "a device or a pipe");
        return file;
    } catch (const StorageFailure& f) {
        fileFailure(path, f);
    }
}

void replaceFile(Storage& storage, const std::string& path, std::string_view bytes) {
    try {
        storage.replace(path, bytes);
    } catch (const StorageFailure& f) {
        fileFailure(path, f);
    }
}

void updateFile(Storage& storage, const std::string& path, const Storage::Change& change) {
    try {
        storage.update(path, highScoreFileMaxBytes, change);
    } catch (const StorageFailure& f) {
        fileFailure(path, f);
    }
}

// The table a file holds, or nothing when there is no file or it is no table: empty, cut short or too large
// to be one.
std::optional<HighScoreTable> tableIn(const std::optional<StoredFile>& file) {
    if (!file || !file->plain) return std::nullopt;
    return parseHighScores(file->bytes);
}

// A file that holds bytes but no table is kept beside it before the default table takes its place, so a
// damaged table can still be mended by hand: moved whole to HS.bak, or when an earlier one is kept there
// already, to the first free name of HS.bak.2, HS.bak.3 and so on.
// The player is told where it went.
void keepDamaged(Game& g, const std::string& path, const std::optional<StoredFile>& file) {
    if (!file || file->bytes.empty()) return;
    try {
        for (int n = 1; n <= 1000; ++n) {
            const std::string suffix = n == 1 ? ".bak" : ".bak." + std::to_string(n);
            if (const std::optional<std::string> kept = g.host.storage().moveAside(path, suffix)) {
                g.host.notice(
                    "the high-score table was damaged and is replaced by a new one; the old one is "
                    "kept as " +
                    *kept);
                return;
            }
        }
    } catch (const StorageFailure& f) {
        fileFailure(path, f);
    }
    throw GameFailure("the high-score file \"" + path + "\" cannot be kept aside: " + path +
                      ".bak to .bak.1000 are all taken");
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

void saveHighScores(Storage& storage, const std::string& path, const HighScoreTable& table) {
    replaceFile(storage, path, formatHighScores(table));
}

void loadHighScores(Game& g) {
    const std::string& path = g.highScorePath;
    Storage& storage = g.host.storage();
    std::optional<HighScoreTable> table = tableIn(loadFile(storage, path));
    if (!table) {
        // Looked at again under the file's lock, since another copy of the game may be writing it now: a
        // table still missing or damaged is replaced by the default one.
        updateFile(storage, path, [&](const std::optional<StoredFile>& now) -> std::optional<std::string> {
            table = tableIn(now);
            if (table) return std::nullopt;
            keepDamaged(g, path, now);
            const std::string fresh = formatHighScores(defaultHighScores());
            // The table is what the new file reads back as: the names of three blanks become empty names.
            table = parseHighScores(fresh);
            return fresh;
        });
    }
    g.highScores = *table;
}

namespace {

// Enters this game's score into the table as it is in the file now, under the file's lock: another copy of
// the game in the same folder may have saved since this one read the table, and its entry stays. The rank is
// counted again against that table; what the game then shows is what the file holds.
void saveHighScore(Game& g, const std::string& name) {
    const std::string& path = g.highScorePath;
    Storage& storage = g.host.storage();
    const float score = g.state.score;
    HighScoreTable table = g.highScores;
    updateFile(storage, path, [&](const std::optional<StoredFile>& now) -> std::optional<std::string> {
        const std::optional<HighScoreTable> onDisk = tableIn(now);
        if (onDisk) {
            table = *onDisk;
        } else {
            // Gone or damaged since start-up: the table this game showed takes its place.
            keepDamaged(g, path, now);
            table = g.highScores;
        }
        const int rank = rankFor(table, score);
        if (rank == 0 && onDisk) return std::nullopt;  // the other copies' scores beat this one now
        insertHighScore(table, rank, name, score);
        return formatHighScores(table);
    });
    g.highScores = table;
}

}  // namespace

Task<Stage> enterHighScore(Game& g) {
    const int rank = g.highScoreRank;
    if (rank < 1 || rank > 5) co_return Stage::ShowMenu;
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
        const Key k = co_await waitForKey(g);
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

    saveHighScore(g, name);
    clearScreen(s);
    co_return Stage::ShowHighScores;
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
