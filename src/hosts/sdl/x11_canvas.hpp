// SPDX-License-Identifier: GPL-3.0-or-later
// The window's picture kept in memory the X server shares, so that sending the changed rectangles costs the
// game no wait for the server: SDL's own way sends them and then waits for the server's reply every frame.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace vorlane {

class X11Canvas {
  public:
    X11Canvas();
    X11Canvas(const X11Canvas&) = delete;
    X11Canvas& operator=(const X11Canvas&) = delete;
    ~X11Canvas();

    // Takes over showing the window's picture at width x height pixels (again after a resize). False where
    // the window is not on an X server on this machine that shares memory and takes 32-bit XRGB pixels: the
    // window is then shown SDL's own way.
    bool attach(SDL_Window* window, int width, int height);
    void detach();
    bool attached() const;
    int width() const;
    int height() const;
    // The pixels (0x00RRGGBB) to draw into, rows `pitch` bytes apart. Before they may be changed, the server
    // must have taken the last rectangles sent: it has nearly always said so among the events the game took
    // in since, and otherwise this waits for it.
    std::uint32_t* pixels();
    int pitch() const;
    // Sends the rectangles to the window without waiting.
    void send(const SDL_Rect* rects, int count);
    // What the window shows now, from the server (0xFFRRGGBB), in `out` of width() x height().
    bool readBack(std::uint32_t* out) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlane
