// SPDX-License-Identifier: GPL-3.0-or-later
// Hold-to-walk's stop, the policy the window and the page both follow: sequences of walking keys pressed and
// let go, prompts, scenes and reads of the input, and the passes at whose read the stop goes in.
#include "replay/walk_stop.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/game_harness.hpp"

namespace vorlane {
namespace {

// Plays a script of words on the policy, as a host passes on what the player does and what the game does,
// and says what came of it:
//   R+ U+ L+   Right, Up or Left pressed (each a key of its own);  R- U- L-  let go, hold-to-walk on;  R~ off
//   p          a main-loop pass: it begins, reads one key, ends: "s" when the stop went in at its read, else
//   "." b          a read of the input between passes (the game-over box's first): "b" plus "s" or "." m  c
//   a wait at a prompt (the menu, the name entry), a halftime scene pass f          the focus lost,
//   hold-to-walk on k  h       a key of the player's waiting in the buffer, or still with the host, at the
//   next read j          joystick control (from the next pass on) o          game time off a whole
//   millisecond from here on
// A key let go answering a held key to type again shows it, "R" say.
std::string play(const std::string& script) {
    test::GameHarness h;
    Game& g = h.game;
    g.state.keyboardControl = 1;
    g.clockUs = 30'000;
    WalkStop walk;
    std::string trace;
    bool hostKey = false;
    auto read = [&] {
        const bool due = walk.due(g, hostKey);
        if (due) {
            walk.taken();
            g.input.keys.push(holdToWalkStopKey);
        }
        hostKey = false;
        const Key k = g.input.keys.pop();
        EXPECT_EQ(due, k == holdToWalkStopKey) << "the stop is the very key this read gives: " << script;
        return due;
    };
    auto idOf = [](char c) { return c == 'R' ? 1 : c == 'U' ? 2 : 3; };
    auto keyOf = [](char c) { return Key::extended(c == 'R' ? 'M' : c == 'U' ? 'H' : 'K'); };
    std::istringstream words(script);
    for (std::string w; words >> w;) {
        if (w.size() == 2 && (w[1] == '+' || w[1] == '-' || w[1] == '~')) {
            if (w[1] == '+') {
                walk.pressed(idOf(w[0]), keyOf(w[0]));
                continue;
            }
            if (const auto again = walk.released(idOf(w[0]), w[1] == '-'))
                trace += *again == keyOf('R') ? "R" : *again == keyOf('U') ? "U" : "L";
            continue;
        }
        switch (w[0]) {
            case 'p':
                walk.passBegins(g);
                trace += read() ? "s" : ".";
                g.clockUs += 30'000;
                walk.waited(WaitKind::Pass);
                break;
            case 'b':
                trace += read() ? "bs" : "b.";
                break;
            case 'm':
                g.clockUs += 10'000;
                walk.waited(WaitKind::Poll);
                break;
            case 'c':
                g.clockUs += 25'000;
                walk.waited(WaitKind::ScenePass);
                break;
            case 'f':
                walk.focusLost(true);
                break;
            case 'k':
                g.input.keys.push(Key::character('x'));
                break;
            case 'h':
                hostKey = true;
                break;
            case 'j':
                g.state.keyboardControl = 0;
                break;
            case 'o':
                g.clockUs += 600;
                break;
            default:
                ADD_FAILURE() << "no such word: " << w;
        }
    }
    return trace;
}

TEST(WalkStop, TheStopGoesInAtTheFirstReadOfAPassOnceTheLastWalkingKeyIsLetGo) {
    struct Case {
        const char* script;
        const char* trace;
        const char* what;
    };
    const Case cases[] = {
        {"p R+ p R- p p", "..s.", "let go: stopped at the next pass's read, once"},
        {"R+ p R~ p", "..", "hold-to-walk off: he walks on"},
        {"p R+ U+ p R- p U- p p", "...s.", "the last of two held stops him, not the first"},
        {"p R+ U+ p U- p R- p", "..R.s",
         "Up tapped over Right: Right typed again, then its letting go stops"},
        {"p R+ U+ p R- p U- p", "...s", "the older let go first: nothing typed again"},
        {"p R+ p R- L+ p", "...", "another walking key pressed before the pass: no stop"},
        {"p R+ p R- k p p", "...s", "a key typed after the letting go is read first"},
        {"p R+ p R- h p p", "...s", "a key still with the host goes in first"},
        {"p R+ p R- b p", "..b.s", "never at a read between passes (the game-over box's)"},
        {"p R+ p m R- p", "...", "let go at a prompt: nothing, nor in the play that follows"},
        {"p R+ p R- m p", "...", "let go in play, then a prompt: the stop is forgotten"},
        {"p R+ p R- c p", "...", "a halftime scene forgets it too"},
        {"p R+ p f p p", "..s.", "the focus lost while held: the stop"},
        {"j p R+ U+ p U- R- p", "...", "joystick control: no stop, nothing typed again"},
        {"p R+ p R- o p p", "....", "game time off a whole millisecond: it waits for one"},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.script), c.trace) << c.what << ": " << c.script;
}

}  // namespace
}  // namespace vorlane
