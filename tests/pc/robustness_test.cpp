// SPDX-License-Identifier: GPL-3.0-or-later
// Wild arguments: thousands of drawing, stamping, capturing and printing calls at coordinates anywhere in the
// range of int, and music texts of random letters. The screen stays whole (checked by the sanitizer build)
// and a music text either plays or is refused with SoundError.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "pc/screen.hpp"
#include "pc/sound.hpp"

namespace vorlane {
namespace {

// a + b, held within the range of int.
int plus(int a, int b) {
    // The 1LL widens the sum before it is formed, so INT_MAX + 20 is clamped to INT_MAX instead of
    // overflowing int.
    return static_cast<int>(std::clamp<long long>(1LL * a + b, INT_MIN, INT_MAX));
}

struct Wild {
    // The fixed seed gives the same calls in every run, so a failing step can be repeated.
    std::mt19937 rng{1983};
    // About a third of the draws come from the list of edge values; the others fall in -40 to 359,
    // on the screen or a little way off it.
    int coordinate() {
        static constexpr int edges[] = {INT_MIN, -1'000'000, -13, -8,  -1,  0,   1,         7,
                                        192,     199,        200, 312, 319, 320, 1'000'000, INT_MAX};
        if (rng() % 3 == 0) return edges[rng() % std::size(edges)];
        return static_cast<int>(rng() % 400) - 40;
    }
    // The length runs from 0 to maxLength inclusive, so empty texts occur too.
    std::string text(const char* alphabet, std::size_t maxLength) {
        const std::string_view letters(alphabet);
        std::string t(rng() % (maxLength + 1), ' ');
        for (char& c : t) c = letters[rng() % letters.size()];
        return t;
    }
};

TEST(Robustness, AnyCoordinatesKeepTheScreenWhole) {
    Wild w;
    Screen s;
    const SpriteBlock block{7, 12, std::vector<std::uint8_t>(84, 2)};
    for (int i = 0; i < 20000; ++i) {
        const int x1 = w.coordinate(), y1 = w.coordinate(), x2 = w.coordinate(), y2 = w.coordinate();
        const int colour = static_cast<int>(w.rng() % 4);
        switch (w.rng() % 10) {
            case 0:
                setPixel(s, x1, y1, colour);
                break;
            case 1:
                drawLine(s, x1, y1, x2, y2, colour);
                break;
            case 2:
                drawBox(s, x1, y1, x2, y2, colour);
                break;
            // The braces give xa and ya a scope of their own, since a jump to a later case label
            // may not pass their initialisation.
            case 3: {
                // Mostly small boxes (a big one repaints the whole screen), with wild corners among them.
                const int xa = std::clamp(x1, -50, 370), ya = std::clamp(y1, -50, 250);
                if (w.rng() % 8 == 0)
                    fillBox(s, x1, y1, x2, y2, colour);
                else
                    fillBox(s, x1, y1, xa + static_cast<int>(w.rng() % 20), ya + 5, colour);
                break;
            }
            case 4:
                stampBlock(s, x1, y1, block,
                           w.rng() % 2 ? StampAction::ExclusiveOr : StampAction::InvertedCopy);
                break;
            // The far corner goes through plus, as x2 may be INT_MAX; elsewhere the captured block
            // is 21 by 21.
            case 5:
                stampBlock(s, x1, y1, captureBlock(s, x2, y2, plus(x2, 20), plus(y2, 20)));
                break;
            // The result is ignored on purpose, as most random texts hold a fault and stop there.
            case 6:
                drawCommands(s, w.text("CUDLREFGH0123456789999;", 40));
                break;
            case 7:
                moveCursor(s, x1, x2, w.rng() % 2 ? Cursor::Shown : Cursor::Hidden);
                break;
            case 8:
                printText(s, w.text("ab 9\xC4\xB3", 90), w.rng() % 2);
                break;
            // Dividing by 7 gives fractions as well as values of about 300 million, which need the
            // exponent form.
            case 9:
                printNumber(s, static_cast<float>(x1) / 7.0f, w.rng() % 2);
                break;
        }
        // From here on the calls meet the text screen, where columns() is 80 instead of 40.
        if (i == 10000) beginTextScreen(s);
        ASSERT_GE(s.cursorRow, 1);
        ASSERT_LE(s.cursorRow, textRows);
        ASSERT_GE(s.cursorColumn, 1);
        // One past the last column is allowed: an item that exactly fills the row leaves the
        // cursor there until the next one is printed.
        ASSERT_LE(s.cursorColumn, s.columns() + 1);
    }
    for (auto p : s.pixels) ASSERT_LE(p, 3);
}

TEST(Robustness, MusicTextsPlayOrAreRefused) {
    Wild w;
    // One state serves all the texts, so octave and tempo settings, even from a text refused
    // halfway, carry into the next.
    MusicState state;
    int played = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = w.text("ABCDEFGMBLNTOP-#0123456789", 12);
        try {
            for (const MusicNote& n : parseMusic(state, text)) {
                ASSERT_TRUE(n.frequencyHz == 0 || n.frequencyHz >= 37) << text;
                ASSERT_GT(n.lengthUs, 0) << text;
            }
            ++played;
        } catch (const SoundError&) {
        }
        ASSERT_GE(state.octave, 0);
        ASSERT_LE(state.octave, 6);
    }
    // Without this count a parser that refused everything would pass the loop.
    EXPECT_GT(played, 1000) << "plenty of texts were well formed";
}

}  // namespace
}  // namespace vorlane
