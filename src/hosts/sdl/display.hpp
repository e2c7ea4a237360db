// SPDX-License-Identifier: GPL-3.0-or-later
// The window's picture: the frame scaled crisply into a 4:3 letterboxed window.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/frame.hpp"

#ifndef VORLANE_HAVE_X11
#define VORLANE_HAVE_X11 0
#endif
#if VORLANE_HAVE_X11
#include "hosts/sdl/x11_canvas.hpp"
#endif

namespace vorlane {

// Where a frame of srcW x srcH goes in an output of outW x outH pixels: the largest 4:3 rectangle, centred,
// the picture; the frame is first repeated scaleX and scaleY times (nearest neighbour, at least as large as
// the rectangle where possible) and only then, if the sizes still differ, smoothly fitted.
struct FrameLayout {
    Rect target;
    int scaleX = 1, scaleY = 1;
    bool smooth = false;
};
FrameLayout layoutFrame(int outW, int outH, int srcW, int srcH);

// The largest whole multiple of 320 x 240 that fits comfortably in a display's usable area.
int defaultWindowScale(int usableW, int usableH);

// Which source pixels make each output column (or row) of a layout: the whole-multiple frame sampled
// smoothly at the output's pixel centres, so only the pixels straddling a boundary blend two neighbours.
struct ScaleTaps {
    std::vector<int> first, second;
    std::vector<std::uint16_t> weight;  // of `second`, 0..256; 0 for a pixel that is one source pixel alone
};
ScaleTaps scaleTaps(int outSize, int srcSize, int wholeMultiple);

struct DisplaySettings {
    bool fullscreen = false;
    int scale = 0;  // 0: the default size
};

// The window and what it shows. The picture is scaled here straight into the window's own pixels: on an X
// server on this machine, memory shared with the server (sent on without waiting for it), elsewhere SDL's
// window surface. After the first frame only the areas that changed are scaled again and sent on: a pass
// moves a few figures, so most frames touch a small part of the window, and none allocates anything.
class Display {
  public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    bool open(const DisplaySettings& settings, std::string& error);
    // Shows the whole frame (the first time, after the window was resized, uncovered or reset).
    void present(const Frame& frame);
    // Shows the areas of the frame (in its pixels) that changed since it was last shown; the whole frame
    // when the window's size or the frame's changed since.
    void presentAreas(const Frame& frame, std::span<const Rect> areas);
    // The picture now shown (the 4:3 rectangle), read back from the window.
    void readBack(Frame& out) const;
    void toggleFullscreen();
    void leaveFullscreen();
    // The icon from pixels of colours 0..3, row by row.
    void setIcon(const std::uint8_t* colours, int width, int height);
    SDL_Window* window() const { return window_; }
    // The picture goes to an X server through memory shared with it, not SDL's way.
    bool sharesMemoryWithX() const;

  private:
    // The window's pixels to scale into, and how they are laid out.
    struct Canvas {
        Uint8* pixels = nullptr;
        int pitch = 0, w = 0, h = 0;
        Uint32 format = 0;
        int bytesPerPixel = 4;
        SDL_Surface* surface = nullptr;  // SDL's window surface, when the picture goes that way
    };
    bool canvas(Canvas& c);
    // Scales the frame's areas into the window's pixels and sends them on; `whole` for everything.
    void draw(const Frame& frame, std::span<const Rect> areas, bool whole);
    bool layoutFits(const Canvas& c, const Frame& frame) const;

    SDL_Window* window_ = nullptr;
#if VORLANE_HAVE_X11
    X11Canvas x11_;
    bool triedX11_ = false;
#endif
    int shownW_ = 0, shownH_ = 0, frameW_ = 0, frameH_ = 0;
    Rect target_;
    ScaleTaps columns_, rows_;
    // The output columns (rows) each frame column (row) takes part in: [lo, hi).
    std::vector<int> columnLo_, columnHi_, rowLo_, rowHi_;
    std::vector<std::uint32_t> stretched_;  // every frame row stretched to the picture's width
    std::vector<std::uint32_t> canvas_;     // one scaled row, for a window surface of another format
    std::vector<SDL_Rect> sent_;            // the window's rectangles sent on this frame
};

// A screenshot of the frame as a file's bytes: each pixel `scale` times larger (1 to 8), and with `fourThree`
// the rows fitted to the window's 4:3 shape (320 x 240 times the scale, 640 x 480 for the text screen), the
// rows that straddle two of the game's blended as the window blends them. A PNG file, a BMP where the build
// has no PNG writer; empty when it cannot be made. `pixels` is room for the scaled pixels.
std::string encodeScreenshot(const Frame& frame, int scale, bool fourThree,
                             std::vector<std::uint8_t>& pixels);
// The extension of the files encodeScreenshot makes: "png", or "bmp".
const char* screenshotExtension();

// Writes a screenshot as a new file of `folder` under the first free name of vorlane-001.png,
// vorlane-002.png,
// ...: never over a file, never through a link, and whole or not at all (a full disk leaves no file). The
// path written, or empty with `error` saying why.
std::string saveScreenshotIn(const std::string& folder, const std::string& bytes, std::string& error);
// The same in the player's screenshots folder, made when missing (by default
// ~/.local/share/vorlane/screenshots).
std::string saveScreenshot(const std::string& bytes, std::string& error);

}  // namespace vorlane
