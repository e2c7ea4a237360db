// SPDX-License-Identifier: GPL-3.0-or-later
// A bare window at the game's pace: what a window costs this machine before any game runs in it. Every 30 ms
// it changes four small rectangles of its picture (about the figures a pass moves, at the default size),
// sends those to the window system as the game's window does, takes its events and sleeps; no game, no sound.
// bench/cpu_usage.sh runs it side by side with the game (FLOOR=1).
//
//   window_floor [SCALE]   (the window is 320 x 240 times SCALE; by default the game's default size)
#include <SDL.h>

#include <cstdlib>

#include "hosts/sdl/display.hpp"

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    int scale = argc > 1 ? std::atoi(argv[1]) : 0;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = vorlane::defaultWindowScale(usable.w, usable.h);  // as the game chooses
    }
    SDL_Window* window = SDL_CreateWindow("window floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          320 * scale, 240 * scale, 0);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    for (Uint32 frame = 0;; ++frame) {
        // Two figures of 8 x 12 moving a pixel a pass, a beam and the status line's number.
        const int s = scale;
        SDL_Rect changed[4] = {{(20 + static_cast<int>(frame % 280)) * s, 60 * s, 8 * s, 12 * s},
                               {200 * s, (40 + static_cast<int>(frame % 100)) * s, 8 * s, 12 * s},
                               {40 * s, 120 * s, 60 * s, 2 * s},
                               {260 * s, 226 * s, 40 * s, 8 * s}};
        for (const SDL_Rect& r : changed) SDL_FillRect(surface, &r, frame * 0x010203u);
        SDL_UpdateWindowSurfaceRects(window, changed, 4);
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (e.type == SDL_QUIT) return 0;
        SDL_Delay(30);
    }
}
