// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows: the game's screen with the window's marks over it (the cursor, the pause notice, the
// strip along the top with its notices, the caption, the settings screen), sent to the display whole or only
// where it changed since it was last shown; and the screenshots, of the game's screen alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/display.hpp"
#include "pc/frame.hpp"
#include "pc/screen.hpp"

namespace vorlane {

// The text cursor blinks as the PC's did: about four times a second on, four times off.
constexpr std::int64_t cursorBlinkHalfUs = 266'000;
// Whether the cursor is in its lit phase at a moment of wall time.
constexpr bool cursorLitAt(std::int64_t us) {
    return (us / cursorBlinkHalfUs) % 2 == 0;
}

// What the host lays over the screen at one look, besides the cursor's blink and the notice.
struct Marks {
    bool paused = false;
    std::string resumeHint;          // under PAUSED: what makes the game go on; empty for none
    std::vector<std::string> strip;  // the watcher's strip along the top, none for no strip
    std::string caption;             // the sound put into words along the bottom, empty for none
    std::vector<std::string> panel;  // the settings screen's lines, none when it is closed
    int panelLit = -1;
};

class Presenter {
  public:
    explicit Presenter(Display& display) : display_(display) {}

    // Shows the screen with `marks` over it, at `nowUs` of wall time, when anything of it changed since it
    // was last shown; nothing while the window is minimised. The screen's record of what changed is cleared.
    void present(Screen& screen, Marks marks, std::int64_t nowUs);
    // Everything is drawn again at the next look (the window uncovered or reset, a mark that moved).
    void redrawAll() { redraw_ = true; }
    void setMinimised(bool minimised) { minimised_ = minimised; }
    bool minimised() const { return minimised_; }

    // A notice in the strip over the picture until `untilUs` of wall time (a screenshot taken, a table kept
    // aside), broken into lines the frame holds.
    void show(const std::string& text, std::int64_t untilUs);
    // A screenshot of the game's screen at its own resolution (never the window's marks) written to the
    // player's screenshots folder, each pixel `scale` times larger and with `fourThree` in the window's
    // shape. Where it went, or why not, is told on standard error; returned is the notice that tells it in
    // the window, and for how long.
    struct Notice {
        std::string text;
        std::int64_t forUs = 0;
    };
    Notice screenshot(const Screen& screen, bool cursorOn, int scale, bool fourThree);

  private:
    // The strip's letters that changed since it was last shown (its clock ticks ten times a second), as
    // areas.
    void addStripChanges();

    Display& display_;
    Frame frame_, shot_;
    std::vector<std::uint8_t> shotBytes_;
    bool everPresented_ = false;
    Overlay overlay_;
    std::vector<Rect> areas_ = std::vector<Rect>(DirtyRegion::capacity + 8);
    std::vector<std::string> presentedStrip_;
    Rect presentedCursor_;
    bool presentedPause_ = false;
    bool redraw_ = true;
    bool minimised_ = false;
    std::string notice_;  // shown until noticeUntilUs_ (wall time)
    std::int64_t noticeUntilUs_ = 0;
};

}  // namespace vorlane
