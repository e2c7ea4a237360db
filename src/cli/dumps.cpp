// SPDX-License-Identifier: GPL-3.0-or-later
// The dump formats: state JSON, the raster as a binary PGM, the text grid, and the sound log.
#include "cli/dumps.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "game/game.hpp"

namespace vorlane {

namespace {

// A number as JSON or the sound log writes it: whole numbers without a point, others with up to `decimals`.
std::string number(double v, int decimals) {
    char buf[64];
    // The precision comes in as an argument, so 12.5 with 3 decimals is first written as "12.500"
    // and trimmed below to "12.5".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Only text with a point is trimmed: "100" written with no decimals must keep its zeros. The
    // loop stops at the point at the latest, so the string can't run empty.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value can round to zero: -0.0001 with 3 decimals gives "-0.000", trimmed to
    // "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string jsonNumber(double v) {
    // Whole numbers go out in full, since nine significant digits would turn 1234567890 into
    // 1.23456789e+09. From 1e15 on they take the exponent form too, which JSON allows.
    if (v == std::floor(v) && std::abs(v) < 1e15) return number(v, 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

template <typename T>
std::string jsonArray(const std::array<T, 3>& a) {
    return "[" + jsonNumber(a[0]) + ", " + jsonNumber(a[1]) + ", " + jsonNumber(a[2]) + "]";
}

}  // namespace

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            // Six characters and the closing null fit in eight bytes. The escape carries the
            // byte's own value, not the Unicode character that code page 437 shows for it.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string stateJson(const Game& g) {
    const GameState& s = g.state;
    std::string o = "{\n";
    // The value must already be JSON text, so callers pass strings through jsonString first. JSON
    // allows no comma after the last member, so a field added at the end has to take over `last`
    // from stickY.
    auto field = [&](const char* name, const std::string& value, bool last = false) {
        o += "    \"" + std::string(name) + "\": " + value + (last ? "\n" : ",\n");
    };
    auto n = [](double v) { return jsonNumber(v); };
    // Three decimals of a millisecond keep every microsecond: 1234567 is written as 1234.567.
    o += "  \"clockMs\": " + number(static_cast<double>(g.clockUs) / 1000.0, 3) + ",\n";
    o += "  \"passes\": " + std::to_string(g.passes) + ",\n";
    o += "  \"scenePasses\": " + std::to_string(g.scenePasses) + ",\n";
    o += std::string("  \"screenMode\": ") +
         (g.screen.mode == ScreenMode::Text ? "\"text\"" : "\"graphics\"") + ",\n";
    o += std::string("  \"menuStatic\": ") + (g.menuStatic ? "true" : "false") + ",\n";
    o += "  \"state\": {\n";
    field("room", n(s.room));
    field("startCode", jsonString(s.startCode));
    field("men", n(s.men));
    field("score", n(s.score));
    field("level", n(s.level));
    field("robotsShoot", n(s.robotsShoot));
    field("robotsChase", n(s.robotsChase));
    field("robotSpeed", n(s.robotSpeed));
    field("beamRange", n(s.beamRange));
    field("oxygen", n(s.oxygen));
    field("keyCount", n(s.keyCount));
    field("keysTaken", n(s.keysTaken));
    field("playerX", n(s.playerX));
    field("playerY", n(s.playerY));
    // Written as its number, so renumbering the move states changes the dump.
    field("moveState", n(static_cast<int>(s.moveState)));
    field("stepX", n(s.stepX));
    field("stepY", n(s.stepY));
    field("fallCount", n(s.fallCount));
    field("jumpTick", n(s.jumpTick));
    field("robotX", jsonArray(s.robotX));
    field("robotY", jsonArray(s.robotY));
    field("robotDir", jsonArray(s.robotDir));
    field("robotTurn", n(s.robotTurn));
    field("moverX1", n(s.moverX1));
    field("moverX2", n(s.moverX2));
    field("moverX3", n(s.moverX3));
    field("elevatorX", n(s.elevatorX));
    field("elevatorStepY", n(s.elevatorStepY));
    field("edgeJumpCount", n(s.edgeJumpCount));
    field("soundOn", n(s.soundOn));
    field("keyboardControl", n(s.keyboardControl));
    field("lastKey", jsonString(s.lastKey));
    field("stickX", n(s.stickX));
    field("stickY", n(s.stickY), true);
    o += "  },\n  \"highScores\": [\n";
    // The 5 here and the 4 that leaves out the last comma belong together.
    for (int i = 0; i < 5; ++i) {
        const auto& e = g.highScores.slots[static_cast<std::size_t>(i)];
        o += "    {\"name\": " + jsonString(e.name) + ", \"score\": " + n(e.score) + "}" +
             (i < 4 ? ",\n" : "\n");
    }
    o += "  ]\n}\n";
    return o;
}

std::string screenPgm(const Game& g) {
    // The header promises 320 x 200 = 64000 samples with a greatest value of 3, so one byte each.
    // The pixels must follow its last newline directly, row by row.
    std::string out = "P5\n320 200\n3\n";
    out.append(reinterpret_cast<const char*>(g.screen.pixels.data()), g.screen.pixels.size());
    return out;
}

std::string textDump(const Game& g) {
    std::string out;
    for (int r = 1; r <= textRows; ++r) {
        // Rows and columns count from 1, and the width is asked of the screen instead of being
        // fixed. Cells go out unconverted.
        for (int c = 1; c <= g.screen.columns(); ++c) out += g.screen.cellAt(r, c);
        out += '\n';
    }
    return out;
}

std::string SoundLog::text() const {
    std::string out;
    for (const SoundEntry& e : entries) {
        // Times are kept in microseconds and written in milliseconds: a 440 Hz tone of 50000 us
        // starting at 1500 us becomes "1.5 tone 440 50".
        out += number(e.startUs / 1000.0, 3);
        switch (e.kind) {
            case SoundEntry::Kind::Tone:
                out += " tone " + number(e.frequencyHz, 3) + " " + number(e.durationUs / 1000.0, 3);
                break;
            case SoundEntry::Kind::Rest:
                out += " rest " + number(e.durationUs / 1000.0, 3);
                break;
            case SoundEntry::Kind::Stop:
                out += " stop";
                break;
        }
        out += '\n';
    }
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from turning each newline into two bytes, which would alter the
    // dumps. An older file at the path is emptied first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Written bytes may still sit in the stream's buffer, so a full disk can show only at the
    // flush. Left to the destructor, that failure would go unreported.
    return static_cast<bool>(out.flush());
}

}  // namespace vorlane
