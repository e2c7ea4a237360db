// The window's picture: the composed frame scaled crisply into a 4:3 letterboxed window.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.hpp"

namespace vorlane {

// Where a picture of srcW x srcH goes in an output of outW x outH pixels: the largest 4:3 rectangle, centred;
// the picture is first repeated scaleX and scaleY times (nearest neighbour, at least as large as the
// rectangle where possible) and only then, if the sizes still differ, smoothly fitted.
struct FrameLayout {
    Rect target;
    int scaleX = 1, scaleY = 1;
    bool smooth = false;
};
FrameLayout layoutFrame(int outW, int outH, int srcW, int srcH);

// The largest whole multiple of 320 x 240 that fits comfortably in a display's usable area.
int defaultWindowScale(int usableW, int usableH);

// Which source pixels make each output column (or row) of a layout: the whole-multiple picture sampled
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

// The window and what it shows. The picture is scaled here straight into the window's own surface, and only
// the rows that changed since the last picture are redrawn and sent on: a pass moves a few figures, so most
// frames touch a small part of the window.
class Display {
  public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    bool open(const DisplaySettings& settings, std::string& error);
    // Shows the frame; `whole` redraws everything (after the window was resized, uncovered or reset). With
    // `grab`, the presented picture (the 4:3 rectangle) is read back into it.
    void present(const Frame& frame, bool whole = false, Frame* grab = nullptr);
    void toggleFullscreen();
    void leaveFullscreen();
    // The icon from a picture of colours 0..3.
    void setIcon(const std::uint8_t* colours, int width, int height);
    SDL_Window* window() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
    Frame shown_;  // the frame now in the window
    int shownW_ = 0, shownH_ = 0;
    ScaleTaps columns_, rows_;
    std::vector<std::uint32_t> stretched_;  // every frame row stretched to the picture's width
    std::vector<std::uint32_t> canvas_;     // the scaled picture, for a window surface of another format
};

// Writes a picture as a BMP file; false if it cannot be written.
bool saveBmp(const Frame& frame, const std::string& path);

}  // namespace vorlane
