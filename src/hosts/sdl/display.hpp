// The window's picture: the game's screen composed in the PC colour card's colours, the host's own marks laid
// over it (the blinking text cursor, the pause notice), scaled crisply into a 4:3 letterboxed window.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.hpp"

namespace vorlane {

// The 16 colours of the PC colour card, as 0xAARRGGBB.
extern const std::array<std::uint32_t, 16> pcColours;
// Palette 1 in high intensity, with colour 0 shown in one of the 16 colours.
std::array<std::uint32_t, 4> graphicsPalette(int backgroundColour);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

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

// A picture as the monitor shows it, before scaling: 320 x 200 graphics or 640 x 200 text, 0xAARRGGBB.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The host's marks over the picture; they never touch the game's raster.
struct Overlay {
    bool cursorOn = false;  // the blinking cursor is in its lit phase (and the game shows the cursor)
    bool paused = false;
};
void composeFrame(const Screen& screen, const Overlay& overlay, Frame& out);

// Which source pixels make each output column (or row) of a layout: the whole-multiple picture sampled
// smoothly at the output's pixel centres, so only the pixels straddling a boundary blend two neighbours.
struct ScaleTaps {
    std::vector<int> first, second;
    std::vector<std::uint16_t> weight;  // of `second`, 0..256; 0 for a pixel that is one source pixel alone
};
ScaleTaps scaleTaps(int outSize, int srcSize, int wholeMultiple);

// The 7 x 12 picture of the man, colours 0..3, row by row: the window's and the desktop's icon until the game
// has built its own sprite.
extern const std::array<std::uint8_t, 7 * 12> manPicture;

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
