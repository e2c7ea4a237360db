// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the command line. Every option is a word of its own; values follow as the next word or after "=".
#include "cli/options.hpp"

#include <charconv>
#include <string>

#include "replay/replay_file.hpp"

namespace vorlane {

namespace {

// Takes the text only if all of it is a number: "12x" stops at the x, so `ptr` falls short of
// `end`. A number too large for long long sets `ec`. A leading plus sign or space is refused as
// well. `out` may be changed even when the answer is false ("500" with a high of 400 leaves 500
// there), so callers use it only after true.
bool parseWhole(const std::string& text, long long low, long long high, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty() && out >= low && out <= high;
}

}  // namespace

std::string usageText() {
    // The speed bounds come from the constants that parseOptions checks against, so text and check
    // agree. The other ranges, such as 1 to 16 for --scale, are typed by hand here and must be
    // changed together with the calls below.
    return "usage: vorlane [options]\n"
           "\n"
           "Play:\n"
           "  --fullscreen               start in desktop fullscreen (Alt+Enter or F11 toggles it)\n"
           "  --scale N                  window of N times 320 x 240 (1 to 16)\n"
           "  --speed PERCENT            how fast the game runs against the wall clock (" +
           std::to_string(lowestSpeedPercent) + " to " + std::to_string(highestSpeedPercent) +
           ", default 100)\n"
           "  --mute                     no sound\n"
           "  --speaker small|raw        the PC speaker through a small speaker (the default), or its bare\n"
           "                             square wave\n"
           "  --no-focus-pause           keep running when the window loses focus\n"
           "  --record FILE              record the run to FILE instead of the player's folder of runs\n"
           "  --scores FILE              the high-score file (default: HS among the player's files in a\n"
           "                             window, HS in the current folder with --headless)\n"
           "  --control auto|keyboard|joystick  how a new run is steered (default auto: joystick when a\n"
           "                             game controller is plugged in at start-up, else keyboard)\n"
#ifdef _WIN32
           "  --config FILE              the settings file (default %APPDATA%\\vorlane\\vorlane.ini)\n"
#else
           "  --config FILE              the settings file (default $XDG_CONFIG_HOME/vorlane/vorlane.ini)\n"
#endif
           "  --print-config             show the settings in force and where each came from\n"
           "\n"
           "Runs and replays:\n"
           "  --headless                 no window and no audio device; game time runs without waiting\n"
           "  --replay FILE              input from FILE instead of the keyboard and joystick\n"
           "  --stop-at-ms MS            end at the first wait at which game time has reached MS\n"
           "  --stop-after-passes N      end just before main-loop pass N + 1 would begin\n"
           "  --stop-after-scene-passes N  end right after halftime scene pass N\n"
           "  --dump-state FILE          when the run ends: the game state as JSON\n"
           "  --dump-screen FILE         the 320 x 200 raster as a binary PGM (colours 0 to 3)\n"
           "  --dump-text FILE           the text grid now showing\n"
           "  --dump-sound FILE          every sound request, one a line\n"
           "  --verify FILE...           play recordings headless, one line a game, check their claims\n"
           "  --json                     with --verify: the results as JSON\n"
           "  --jobs N                   with --verify: check N files at once (default: one a core)\n"
           "  --submit FILE...           send recordings to a board, which plays them again and ranks them\n"
           "  --board URL                with --submit: the board's address (default: [board] address)\n"
           "  --name NAME                with --submit: the name to play under (default: [board] name)\n"
           "\n"
           "  --help                     this text\n"
           "  --version                  the version\n"
           "\n"
           "Keys at the menu:\n"
           "  P  play (then the level, 1 to 5)    S  sound on or off    C  keyboard or joystick control\n"
           "  V  the high-score table             Esc  leave the game\n"
           "Keys in play (on keyboard control):\n"
           "  Left, Right  walk (the man keeps walking; any other key, Ins say, stops him; with\n"
           "               hold-to-walk on in the settings he stops when the key is let go)\n"
           "  End, PgDn    one step\n"
           "  Up, Down     climb a ladder                  Space      jump\n"
           "  Esc          back to the menu\n"
           "  A joystick's stick walks and climbs; its button jumps.\n"
           "Keys of the window (they never reach the game):\n"
           "  F1              the settings screen (the game stands still; Esc goes back)\n"
           "  Alt+Enter, F11  full screen on or off    F12  a screenshot\n"
           "  Pause, and P in play  hold the game; either again goes on\n"
           "  F9              rewind 5 s of game time (the run becomes a practice run)\n"
           "Keys while a recording is watched (--replay in a window):\n"
           "  Space  pause, go on     . or Right  one pass forward    F  fast forward x2, x4, x16\n"
           "  Left   back 5 s         Home        back to the start\n"
           "  N      the next game    M           the next lost man\n";
}

// Goes through the words once, left to right, and gives up at the first bad one with `error` set.
// An option that takes a value moves the index past it. Given twice, such an option keeps its last
// value. Rules between options wait until the loop is done, so their order on the line doesn't
// matter to them.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because it is cut at the equals sign below while args[i] stays whole for the
        // unknown-option message.
        std::string word = args[i];
        std::optional<std::string> inlineValue;
        if (word.rfind("--", 0) == 0) {
            // Only the first equals sign splits, so "--name=a=b" gives the value "a=b". Words
            // without the two dashes are not split at all, which leaves a recording called "a=b"
            // in one piece.
            const auto eq = word.find('=');
            if (eq != std::string::npos) {
                inlineValue = word.substr(eq + 1);
                word.resize(eq);
            }
        }
        // An empty value names no file and no number: a file option given one would otherwise be taken as
        // not given at all.
        auto value = [&](std::string& out) {
            // Without an inline value there must be a next word; this check is what keeps the ++i
            // below within `args`.
            if (!inlineValue && i + 1 >= args.size()) {
                error = word + " needs a value";
                return false;
            }
            // Stepping the index uses up the next word, so the loop doesn't read it again as an
            // option. It is taken whatever it looks like: "--record --mute" names a file "--mute".
            out = inlineValue ? *inlineValue : args[++i];
            if (out.empty()) {
                error = word + " needs a value, not an empty word";
                return false;
            }
            return true;
        };
        // Builds on `value`, so a missing or empty value is reported there and a malformed or
        // out-of-range one here. The option's own member is not touched: each caller copies the
        // number over only on success.
        auto whole = [&](long long low, long long high, long long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!parseWhole(text, low, high, out)) {
                error = word + " takes a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not " + excerpt(text);
                return false;
            }
            return true;
        };
        auto flag = [&](bool& out) {
            // "--mute=no" is refused, since dropping the value unseen would do the opposite of
            // what was asked.
            if (inlineValue) {
                error = word + " takes no value";
                return false;
            }
            out = true;
            return true;
        };
        long long n = 0;
        bool ok = true;
        if (word == "--headless") {
            ok = flag(o.headless);
        } else if (word == "--replay") {
            ok = value(o.replayPath);
        } else if (word == "--stop-at-ms") {
            // The assignment inside the condition is meant: `ok` keeps the result for the check at
            // the end of the loop, and the optional stays empty on failure, so "not given" and 0
            // remain distinct.
            if ((ok = whole(0, maxGameMs, n))) o.stopAtMs = n;
            // Only the range message from `whole` contains " takes "; the two about a missing or
            // empty value say "needs" and get no remark about the limit.
            if (!ok && error.find(" takes ") != std::string::npos) error += " (at most a year of game time)";
        } else if (word == "--stop-after-passes") {
            // The bound is 2^40, or 1099511627776. The LL matters, because an int of 32 bits
            // cannot be shifted that far. 0 is allowed and means stopping before the first pass.
            if ((ok = whole(0, 1LL << 40, n))) o.stopAfterPasses = static_cast<std::int64_t>(n);
        } else if (word == "--stop-after-scene-passes") {
            if ((ok = whole(0, 1LL << 40, n))) o.stopAfterScenePasses = static_cast<std::int64_t>(n);
        } else if (word == "--dump-state") {
            ok = value(o.dumpState);
        } else if (word == "--dump-screen") {
            ok = value(o.dumpScreen);
        } else if (word == "--dump-text") {
            ok = value(o.dumpText);
        } else if (word == "--dump-sound") {
            ok = value(o.dumpSound);
        } else if (word == "--fullscreen") {
            ok = flag(o.fullscreen);
        } else if (word == "--scale") {
            if ((ok = whole(1, 16, n))) o.scale = static_cast<int>(n);
        } else if (word == "--speed") {
            if ((ok = whole(lowestSpeedPercent, highestSpeedPercent, n)))
                o.speedPercent = static_cast<int>(n);
        } else if (word == "--mute") {
            ok = flag(o.mute);
        } else if (word == "--speaker") {
            std::string kind;
            if ((ok = value(kind))) {
                // "small" leaves rawSpeaker false, just as no option does; speakerGiven is what
                // tells the two apart.
                if (kind == "raw" || kind == "small" || kind == "soft") {  // soft: small's old name
                    o.rawSpeaker = kind == "raw";
                    o.speakerGiven = true;
                } else {
                    error = "--speaker takes small or raw, not " + excerpt(kind);
                    ok = false;
                }
            }
        } else if (word == "--no-focus-pause") {
            // `flag` can only set a bool to true, while this option turns off a member that starts
            // true, so it goes through a local.
            bool on = false;
            if ((ok = flag(on))) o.focusPause = false;
        } else if (word == "--record") {
            ok = value(o.recordPath);
        } else if (word == "--scores") {
            ok = value(o.scoresPath);
        } else if (word == "--control") {
            // The member is filled before the word is checked. That does no harm, as a bad word
            // makes the whole parse return nothing. Since `value` refuses empty words, an empty
            // control still means "not given".
            if ((ok = value(o.control)) && o.control != "auto" && o.control != "keyboard" &&
                o.control != "joystick") {
                error = "--control takes auto, keyboard or joystick, not " + excerpt(o.control);
                ok = false;
            }
        } else if (word == "--config") {
            ok = value(o.configPath);
        } else if (word == "--print-config") {
            ok = flag(o.printConfig);
        } else if (word == "--fast") {
            ok = flag(o.fast);
        } else if (word == "--verify") {
            ok = flag(o.verify);
        } else if (word == "--json") {
            ok = flag(o.json);
        } else if (word == "--jobs") {
            // The range starts at 1, so 0 is left to mean "not given", which the check after the
            // loop relies on.
            if ((ok = whole(1, 1024, n))) o.jobs = static_cast<unsigned>(n);
        } else if (o.verify && word.rfind("--", 0) != 0) {
            // A plain word counts as a recording only once --verify has been seen: "--verify a b"
            // collects both, while "a --verify" ends at "a" as an unknown option.
            o.verifyPaths.push_back(word);
        } else if (word == "--submit") {
            ok = flag(o.submit);
        } else if (word == "--board") {
            ok = value(o.boardUrl);
        } else if (word == "--name") {
            ok = value(o.boardName);
        } else if (o.submit && word.rfind("--", 0) != 0) {
            // Works like the --verify branch, but comes after it. With both options seen, plain
            // words go to verifyPaths, so "--submit --verify a" fails below for want of a
            // recording to submit.
            o.submitPaths.push_back(word);
        } else if (word == "--help" || word == "-h") {
            // Only notes the wish and parses on, so a bad word later on the line still gives an
            // error instead of the help.
            ok = flag(o.help);
        } else if (word == "--version") {
            ok = flag(o.version);
        } else {
            // No value has been taken on this path, so args[i] is still the word itself, with any
            // "=value" it came with.
            error = "unknown option " + excerpt(args[i]);
            ok = false;
        }
        // Each path that clears `ok` has set `error` before it gets here; a new option must do the
        // same.
        if (!ok) return std::nullopt;
    }
    // From here on the options are checked against each other. This has to follow the loop, so
    // that "--json --verify a" is as good as "--verify a --json".
    if (o.verify && o.verifyPaths.empty()) {
        error = "--verify needs at least one recording";
        return std::nullopt;
    }
    if (o.submit && o.submitPaths.empty()) {
        error = "--submit needs at least one recording";
        return std::nullopt;
    }
    // When both were given without --submit, the message names --board; --name is named only when
    // it stands alone.
    if ((!o.boardUrl.empty() || !o.boardName.empty()) && !o.submit) {
        error = std::string(o.boardUrl.empty() ? "--name" : "--board") + " goes with --submit";
        return std::nullopt;
    }
    if (o.json && !o.verify) {
        error = "--json goes with --verify";
        return std::nullopt;
    }
    if (o.jobs && !o.verify) {
        error = "--jobs goes with --verify";
        return std::nullopt;
    }
    return o;
}

}  // namespace vorlane
