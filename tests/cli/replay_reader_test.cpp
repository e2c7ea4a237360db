// SPDX-License-Identifier: GPL-3.0-or-later
// The replay reader's cursors, which read a file a piece at a time: every event comes back, in order,
// wherever the pieces happen to split the lines; and a file changed after it was checked stops the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_support.hpp"
#include "interface/host.hpp"
#include "replay/replay_file.hpp"

namespace vorlane::test {
namespace {

std::vector<std::string> readBack(const Replay& replay, ReplayCursor::Events which) {
    std::vector<std::string> out;
    ReplayCursor cursor(replay, which);
    for (const ReplayEvent* e; (e = cursor.peek()) != nullptr; cursor.next()) {
        std::string line = (e->byPass ? "p" : "") + std::to_string(e->when);
        if (e->kind == ReplayEvent::Kind::KeyPress) line += " key " + replayKeyName(e->key());
        if (e->kind == ReplayEvent::Kind::Stick)
            line +=
                " stick " + std::to_string(e->x) + " " + std::to_string(e->y) + " " + (e->button ? "1" : "0");
        if (e->kind == ReplayEvent::Kind::Quit) line += " quit";
        out.push_back(line);
    }
    return out;
}

TEST(ReplayReader, CursorsGiveEveryEventOfTheirKindInOrderAcrossPieces) {
    // Lines of every length from 1 to about 4000 bytes (long comments, blanks before and after words, CR LF
    // ends), so that lines fall across the reader's piece boundaries at every offset; no end of line at the
    // end.
    std::string text;
    std::vector<std::string> timed, byPass;
    for (int i = 1; text.size() < 600'000; ++i) {
        text += "#" + std::string(static_cast<std::size_t>(i * 37 % 4000), 'c') + (i % 2 ? "\n" : "\r\n");
        if (i % 3 == 0) {
            text += "p" + std::to_string(i) + " key PGDN\n";
            byPass.push_back("p" + std::to_string(i) + " key PgDn");
        } else if (i % 3 == 1) {
            text += "  " + std::to_string(i) + "\tstick 1 " + std::to_string(i % 256) + " 1 \r\n";
            timed.push_back(std::to_string(i) + " stick 1 " + std::to_string(i % 256) + " 1");
        } else {
            text += std::to_string(i) + " key x\n";
            timed.push_back(std::to_string(i) + " key x");
        }
    }
    text += "999999 quit";
    timed.push_back("999999 quit");

    const auto dir = scratchDir("reader");
    std::ofstream(dir / "long.replay", std::ios::binary) << text;
    for (const bool fromFile : {false, true}) {
        std::string error;
        const auto replay = fromFile ? readReplay((dir / "long.replay").string(), error)
                                     : parseReplay(text, "long.replay", error);
        ASSERT_TRUE(replay) << error;
        EXPECT_EQ(replay->timedEvents, timed.size());
        EXPECT_EQ(replay->passEvents, byPass.size());
        EXPECT_EQ(readBack(*replay, ReplayCursor::Events::Timed), timed) << fromFile;
        EXPECT_EQ(readBack(*replay, ReplayCursor::Events::ByPass), byPass) << fromFile;
    }
}

// Lines on both sides of each bound, read the quick way and the full way: the full reading refuses what it
// must, and the quick one, where it reads a line at all, gives the very event the full one gives.
TEST(ReplayReader, QuickAndFullReadingsAgreeOnBothSidesOfEachBound) {
    struct Case {
        const char* line;
        const char* event;  // as readBack writes it, or nullptr: refused
    };
    for (const Case& c : {
             Case{"-5 key x", nullptr},
             Case{"-0 key x", "0 key x"},
             Case{"p-3 key x", nullptr},
             Case{"p0 key x", nullptr},
             Case{"p1 key x", "p1 key x"},
             Case{"p1099511627776 key x", "p1099511627776 key x"},
             Case{"p1099511627777 key x", nullptr},
             Case{"31536000000 quit", "31536000000 quit"},
             Case{"31536000001 quit", nullptr},
             Case{"10 stick 255 0 1", "10 stick 255 0 1"},
             Case{"10 stick 256 0 1", nullptr},
             Case{"10 stick 0 -1 0", nullptr},
             Case{"10 stick 0 0 2", nullptr},
             Case{"10 key PGDN", "10 key PgDn"},
             Case{"10  key\tx ", "10 key x"},
             Case{"10 key x y", nullptr},
             Case{"10 quit now", nullptr},
         }) {
        const ReplayLineReading full = readReplayLineFully(c.line);
        ReplayEvent quick;
        const bool quickly = readReplayLineQuickly(c.line, quick);
        if (!c.event) {
            EXPECT_EQ(full.kind, ReplayLineReading::Kind::Bad) << c.line;
            EXPECT_FALSE(quickly) << c.line;
            continue;
        }
        ASSERT_EQ(full.kind, ReplayLineReading::Kind::Event) << c.line << ": " << full.problem;
        std::string error;
        const auto replay = parseReplay(std::string(c.line) + "\n", "r", error);
        ASSERT_TRUE(replay) << error;
        const auto events =
            readBack(*replay, full.event.byPass ? ReplayCursor::Events::ByPass : ReplayCursor::Events::Timed);
        EXPECT_EQ(events, std::vector<std::string>{c.event}) << c.line;
        if (quickly) {
            EXPECT_EQ(quick.when, full.event.when) << c.line;
            EXPECT_EQ(quick.kind, full.event.kind) << c.line;
            EXPECT_EQ(replayKeyName(quick.key()), replayKeyName(full.event.key())) << c.line;
            EXPECT_EQ(quick.x, full.event.x) << c.line;
            EXPECT_EQ(quick.button, full.event.button) << c.line;
        }
    }
}

TEST(ReplayReader, AFileChangedAfterItsCheckStopsTheRunAtTheLine) {
    const auto dir = scratchDir("changed");
    const auto path = dir / "r.replay";
    std::ofstream(path) << "100 key Enter\n200 key x\n";
    std::string error;
    const auto replay = readReplay(path.string(), error);
    ASSERT_TRUE(replay) << error;
    std::ofstream(path, std::ios::trunc) << "100 key Enter\n200 key Bogus\n";
    ReplayCursor cursor(*replay, ReplayCursor::Events::Timed);
    ASSERT_NE(cursor.peek(), nullptr);
    cursor.next();
    try {
        cursor.peek();
        ADD_FAILURE() << "a changed line is not played";
    } catch (const GameFailure& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path.string() + ":2: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace vorlane::test
