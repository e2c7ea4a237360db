// SPDX-License-Identifier: GPL-3.0-or-later
// The settings screen's list, its keys, and binding keys and buttons by pressing them.
#include "hosts/sdl/settings_screen.hpp"

#include <algorithm>
#include <charconv>

#include "hosts/sdl/keyboard_map.hpp"

namespace vorlane {

namespace {

// The index goes to the table unchecked, so callers pass selected_, which key() keeps below the
// table's size.
const SettingInfo& infoAt(std::size_t i) {
    return settingTable()[i];
}

// Settings that only count when a run starts (or the window opens): said so on the screen.
bool atNextStart(std::string_view name) {
    return name == "sound" || name == "control" || name == "keep-runs";
}

std::vector<std::string> listOf(const Settings& s, std::string_view name) {
    return s.words(name);
}

// An empty list gives empty text, and "A" and "B" give "A, B"; finishCapture() stores this form
// and listOf() reads it back as words.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// The PC's own keys, and the one setting each may be named by (none: the game's prompts need it).
const char* ownerOfPcKey(std::string_view key, bool& isOwn) {
    static const std::pair<const char*, const char*> own[] = {
        {"Left", "walk-left"}, {"Right", "walk-right"}, {"Up", "climb-up"},     {"Down", "climb-down"},
        {"Space", "jump"},     {"End", "step-left"},    {"PgDn", "step-right"}, {"Esc", "menu"},
        {"Enter", nullptr},    {"Backspace", nullptr}};
    for (const auto& [k, setting] : own)
        if (key == k) {
            // Set apart from the result because a null owner has two meanings: a PC key that no
            // setting may take, or a key that isn't the PC's own. Callers test isOwn first.
            isOwn = true;
            return setting;
        }
    isOwn = false;
    return nullptr;
}

bool isModifierKey(SDL_Scancode sc) {
    // SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one unbroken run, so two
    // comparisons cover all eight.
    return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_NUMLOCKCLEAR ||
           sc == SDL_SCANCODE_CAPSLOCK || sc == SDL_SCANCODE_MODE;
}

// The value one step on (`by` 1) or back (-1): a flag switched, a choice's next word, a number a step on.
std::string stepped(const SettingInfo& info, const std::string& text, int by) {
    switch (info.kind) {
        case SettingKind::Flag:
            return text == "on" ? "off" : "on";
        case SettingKind::Choice: {
            std::vector<std::string> words;
            std::string w;
            // The loop goes on to the closing zero rather than stopping before it, so that the
            // last word is stored too; blanks in a row add no empty word.
            for (const char* c = info.choices;; ++c) {
                if (*c == ' ' || *c == '\0') {
                    if (!w.empty()) words.push_back(w);
                    w.clear();
                    if (!*c) break;
                } else {
                    w += *c;
                }
            }
            const auto at = std::find(words.begin(), words.end(), text);
            // A choice has a handful of words (never none), so their count and places fit an int; the word
            // stepped to is taken modulo their count, so its place is never negative.
            const auto n = static_cast<int>(words.size());
            // A text that is none of the words counts as the first one. With three words, stepping
            // back from place 0 gives (-1 % 3 + 3) % 3 = 2, the last.
            const int i = at == words.end() ? 0 : static_cast<int>(at - words.begin());
            return words[static_cast<std::size_t>(((i + by) % n + n) % n)];
        }
        case SettingKind::Number: {
            // "auto" (for the window's scale) stands below the lowest number.
            const int step = info.high - info.low >= 50 ? 5 : 1;
            // The start value stands for the word below the range, and also remains when the text
            // can't be read as a number. From the word, with a low of 1 and a step of 1, Right
            // gives 0 + 1 = 1; Left from 1 gives 0 and so the word again.
            int n = info.low - 1;
            if (!info.choices || text != info.choices)
                std::from_chars(text.data(), text.data() + text.size(), n);
            n += by * step;
            if (info.choices && n < info.low) return info.choices;
            // Without a word below the range both ends hold: 98 + 5 is cut to 100.
            return std::to_string(std::clamp(n, info.low, info.high));
        }
        default:
            return text;
    }
}

}  // namespace

// The chosen setting and the scroll place are kept from the last time; an unfinished capture and
// its message are not.
void SettingsScreen::open() {
    open_ = true;
    capturing_ = false;
    message_.clear();
}

std::string SettingsScreen::chosen() const {
    return infoAt(selected_).name;
}

// Counts in the rows lines() returns, where the title and a blank come first: with top_ at 3 and
// setting 5 chosen, row 4 is lit.
int SettingsScreen::lit() const {
    // The chosen setting is always among the rows shown from top_, so the difference is below visibleRows.
    return 2 + static_cast<int>(selected_ - top_);
}

// Works in two modes. While capturing, a press is collected into captured_ and Settings stays
// untouched until Enter calls finishCapture(); otherwise the press moves through the list or
// changes the chosen setting at once.
SettingsScreen::Result SettingsScreen::key(Settings& s, SDL_Scancode sc, Uint16 mod) {
    Result r;
    const SettingInfo& info = infoAt(selected_);
    // Num Lock and Caps Lock are left out of the mask, so Enter and Esc still work while they are
    // on.
    const bool plain = (mod & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT)) == 0;
    if (capturing_) {
        // A modifier pressed by itself is passed over; it is taken from `mod` when the key it is
        // held for arrives.
        if (isModifierKey(sc)) return r;
        if (plain && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) return finishCapture(s);
        // Nothing has been written yet, so leaving is enough; the lists collected so far are
        // emptied when the next capture starts.
        if (plain && sc == SDL_SCANCODE_ESCAPE) {
            capturing_ = false;
            message_ = "Nothing changed.";
            return r;
        }
        if (info.kind != SettingKind::Keys) return r;  // buttons come from the controller
        KeyBindings::Chord chord;
        chord.scancode = sc;
        // KMOD_CTRL holds the bits of both sides, so left and right Ctrl give the same chord; Alt
        // and Shift work likewise.
        if (mod & KMOD_CTRL) chord.modifiers |= KMOD_CTRL;
        if (mod & KMOD_ALT) chord.modifiers |= KMOD_ALT;
        if (mod & KMOD_SHIFT) chord.modifiers |= KMOD_SHIFT;
        const std::string name = chordName(chord);
        bool own = false;
        const char* owner = ownerOfPcKey(name, own);
        // The PC's own key passes when its own setting is being bound: "Left" is accepted for
        // walk-left and refused for jump.
        if (own && (!owner || info.name != std::string_view(owner))) {
            message_ = name + " is the PC's own key " +
                       (owner ? std::string("for ") + owner : std::string("for the prompts")) +
                       ": it stays so.";
            return r;
        }
        // A repeated key stops here, before the search below, so takenFrom_ gets no pair twice.
        if (std::find(captured_.begin(), captured_.end(), name) != captured_.end()) return r;
        captured_.push_back(name);
        message_.clear();
        for (const std::string& other : keySettingNames()) {
            if (other == info.name) continue;
            const auto keys = listOf(s, other);
            if (std::find(keys.begin(), keys.end(), name) != keys.end()) {
                // Just a note for now: the other setting loses the key in finishCapture(), and Esc
                // leaves it as it was.
                takenFrom_.emplace_back(other, name);
                message_ = name + " was " + other + "'s key: it goes to " + info.name + ".";
            }
        }
        return r;
    }
    const std::size_t count = settingTable().size();
    switch (sc) {
        case SDL_SCANCODE_ESCAPE:
            close();
            r.closed = true;
            return r;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_END: {
            // Home and End use a distance larger than the list and rely on the clamp below to stop
            // at its ends.
            const long by = sc == SDL_SCANCODE_UP         ? -1
                            : sc == SDL_SCANCODE_DOWN     ? 1
                            : sc == SDL_SCANCODE_PAGEUP   ? -visibleRows
                            : sc == SDL_SCANCODE_PAGEDOWN ? visibleRows
                            : sc == SDL_SCANCODE_HOME     ? -1000
                                                          : 1000;
            // The settings are a few dozen: their places are exact as a long, and the place clamped to them
            // is never negative.
            const long to = std::clamp(static_cast<long>(selected_) + by, 0L, static_cast<long>(count) - 1);
            selected_ = static_cast<std::size_t>(to);
            // Scrolls just far enough to keep the chosen row in view, as lit() needs. With 18 rows
            // and top_ at 0, choosing place 18 moves top_ to 1.
            if (selected_ < top_) top_ = selected_;
            if (selected_ >= top_ + visibleRows) top_ = selected_ - visibleRows + 1;
            message_.clear();
            return r;
        }
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE:
            if (info.kind == SettingKind::Keys || info.kind == SettingKind::Buttons) {
                if (sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_RIGHT) return r;
                capturing_ = true;
                // Capture starts from an empty list, so the keys pressed replace the old binding
                // rather than add to it.
                captured_.clear();
                takenFrom_.clear();
                message_.clear();
                return r;
            }
            s.set(info.name, stepped(info, s.text(info.name), sc == SDL_SCANCODE_LEFT ? -1 : 1),
                  SettingSource::File);
            r.changed.emplace_back(info.name);
            message_.clear();
            return r;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_BACKSPACE:
            // A setting already at its default is not reported as changed, so the caller has
            // nothing to apply.
            if (s.text(info.name) != info.defaultText) {
                s.set(info.name, info.defaultText, SettingSource::File);
                r.changed.emplace_back(info.name);
                message_ = std::string(info.name) + " is back to " + info.defaultText + ".";
            }
            return r;
        default:
            return r;
    }
}

SettingsScreen::Result SettingsScreen::button(Settings& s, SDL_GameControllerButton b) {
    Result r;
    if (!capturing_ || infoAt(selected_).kind != SettingKind::Buttons) return r;
    const char* name = SDL_GameControllerGetStringForButton(b);
    // SDL gives no name for a button it doesn't know; that one is dropped, as is a button pressed
    // twice.
    if (name && std::find(captured_.begin(), captured_.end(), name) == captured_.end())
        captured_.emplace_back(name);
    (void)s;
    return r;
}

SettingsScreen::Result SettingsScreen::finishCapture(Settings& s) {
    Result r;
    capturing_ = false;
    // Enter with nothing pressed keeps the old binding; it does not clear it.
    if (captured_.empty()) {
        message_ = "Nothing changed.";
        return r;
    }
    const std::string name = infoAt(selected_).name;
    s.set(name, joined(captured_), SettingSource::File);
    r.changed.push_back(name);
    for (const auto& [other, key] : takenFrom_) {
        // Read afresh for each pair, so a setting that loses two keys has the second removed from
        // the list already without the first.
        std::vector<std::string> rest = listOf(s, other);
        std::erase(rest, key);
        s.set(other, joined(rest), SettingSource::File);
        // A setting that lost several keys is still reported once.
        if (std::find(r.changed.begin(), r.changed.end(), other) == r.changed.end())
            r.changed.push_back(other);
    }
    takenFrom_.clear();
    return r;
}

std::vector<std::string> SettingsScreen::lines(const Settings& s) const {
    std::vector<std::string> out;
    out.emplace_back("SETTINGS                Esc goes back");
    out.emplace_back();
    const auto& t = settingTable();
    for (std::size_t i = top_; i < t.size() && i < top_ + visibleRows; ++i) {
        std::string line = t[i].name;
        // Pads short names and cuts long ones to 18 characters, so that the values line up.
        line.resize(18, ' ');
        // The underscore marks where the next press goes, and keeps an empty capture from showing
        // as "(none)".
        std::string value = capturing_ && i == selected_ ? joined(captured_) + "_" : s.text(t[i].name);
        if (value.empty()) value = "(none)";
        // The value has 38 - 18 = 20 places; a longer one keeps 18 characters and ends in two
        // dots.
        if (value.size() > columns - 18) value = value.substr(0, columns - 18 - 2) + "..";
        out.push_back(line + value);
    }
    while (out.size() < static_cast<std::size_t>(lineCount - 3)) out.emplace_back();
    // Row 21 of 23: the rows above were filled up to 20, so the two help rows stay at the bottom
    // however few settings are shown.
    out.emplace_back();
    // The help for the chosen setting, or what just happened, in two lines.
    const SettingInfo& info = infoAt(selected_);
    std::string help;
    if (!message_.empty())
        help = message_;
    else if (capturing_)
        help = info.kind == SettingKind::Keys
                   ? "Press the keys, Enter when done, Esc to leave it as it was."
                   : "Press the controller's buttons, Enter when done, Esc to leave it.";
    else if (info.kind == SettingKind::Keys || info.kind == SettingKind::Buttons)
        help = "Now " + s.text(info.name) + ". Enter binds, Del: default.";
    else
        help = std::string("Left/Right changes it, Del: default.") +
               (atNextStart(info.name) ? " For the next start." : "");
    // Broken at a blank into lines of the screen's width.
    for (int row = 0; row < 2; ++row) {
        if (help.size() <= columns) {
            out.push_back(help);
            help.clear();
            continue;
        }
        // The search includes place 38, one past the width, since a blank there lets a full 38
        // characters stand before it.
        std::size_t cut = help.rfind(' ', columns);
        if (cut == std::string::npos || cut == 0) cut = columns;
        out.push_back(help.substr(0, cut));
        // The blank at the break is dropped, while a word cut in the middle loses no letter.
        help.erase(0, cut + (cut < help.size() && help[cut] == ' ' ? 1 : 0));
    }
    return out;
}

}  // namespace vorlane
