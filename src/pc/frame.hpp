// SPDX-License-Identifier: GPL-3.0-or-later
// The frame: the game's raster in the PC colour card's colours (or the 80-column text screen in its light
// grey), with the host's marks laid over it (the blinking cursor, the pause notice); and the unit of the 4:3
// picture a monitor shows of it. Every host turns the screen into a frame here and only scales it into the
// picture and presents that.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.hpp"

namespace vorlane {

// The picture's unit: the 320 x 200 raster shown at a monitor's 4:3 shape is 320 x 240 square pixels.
// A window is a whole multiple of it (--scale, the scale setting), and never smaller than one.
constexpr int pictureUnitWidth = 320;
constexpr int pictureUnitHeight = 240;

// The 16 colours of the PC colour card, as 0xAARRGGBB.
extern const std::array<std::uint32_t, 16> pcColours;
// Palette 1 in high intensity, with colour 0 shown in one of the 16 colours.
std::array<std::uint32_t, 4> graphicsPalette(int backgroundColour);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};

// A frame, the raster's size before it is scaled into the picture: 320 x 200 graphics or 640 x 200 text,
// 0xAARRGGBB, row by row.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The host's marks over the frame; they never touch the game's raster.
struct Overlay {
    bool cursorOn = false;  // the blinking cursor is in its lit phase (and the game shows the cursor)
    bool paused = false;
    std::string resumeHint;  // under PAUSED, the key that goes on ("P or Pause goes on"); empty for none
    // A strip along the top while a recording is watched or rewound: lines of text, none for no strip.
    std::vector<std::string> strip = {};
    // A caption along the bottom (a sound put into words, a notice): empty for none.
    std::string caption = {};
    // The settings screen over the whole frame: its lines, none when it is closed, and the one lit up.
    std::vector<std::string> panel = {};
    int panelLit = -1;
};

// The whole frame.
void composeFrame(const Screen& screen, const Overlay& overlay, Frame& out);
// Only the part of the frame inside `area` (in its pixels) is made again; `out` must already hold
// a frame of the screen's mode and size. The overlay's marks inside the area are drawn again too.
void composeArea(const Screen& screen, const Overlay& overlay, Frame& out, Rect area);
// Where the host's marks stand: the cursor's underscore and the pause notice's box (empty when not shown).
Rect cursorArea(const Screen& screen, const Overlay& overlay);
Rect noticeArea(const Frame& frame, const Overlay& overlay);
Rect stripArea(const Frame& frame, const Overlay& overlay);
Rect captionArea(const Frame& frame, const Overlay& overlay);
Rect panelArea(const Frame& frame, const Overlay& overlay);

// The frame repeated `sx` times across and `sy` times down, as bytes: 3 a pixel (R, G, B) or 4 (with A).
void scaledBytes(const Frame& frame, int sx, int sy, int channels, std::vector<std::uint8_t>& out);

// The man's 7 x 12 icon, colours 0..3, row by row: the window's and the desktop's icon until the game
// has built its own sprite.
extern const std::array<std::uint8_t, 7 * 12> manIcon;

}  // namespace vorlane
