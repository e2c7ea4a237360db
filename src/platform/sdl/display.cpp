// Composing, scaling and presenting the game's screen in the window, the icon, and screenshots.
#include "platform/sdl/display.hpp"

#include <algorithm>
#include <cstring>

#include "platform/font.hpp"

namespace vorlane {

// Each entry is 0xAARRGGBB with full alpha, the layout of the ARGB8888 texture, icon and
// screenshot surfaces below, so the values are copied there without conversion.
const std::array<std::uint32_t, 16> pcColours{
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Only raster colour 0 follows the background; colours 1 to 3 stay at entries 11, 13 and 15 of the
// table. The mask keeps any int within the 16 entries.
std::array<std::uint32_t, 4> graphicsPalette(int backgroundColour) {
    return {pcColours[static_cast<std::size_t>(backgroundColour & 15)], 0xFF55FFFF, 0xFFFF55FF, 0xFFFFFFFF};
}

// Fits the largest centred 4:3 rectangle into the output and picks whole-number scales for the
// texture stretched onto it. For 1920 x 1080 and a 320 x 200 source, the target is 1440 x 1080 at
// x = 240, and the scales are 5 and 6. srcW and srcH must be positive, as both are divisors.
FrameLayout layoutFrame(int outW, int outH, int srcW, int srcH) {
    FrameLayout l;
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    // The monitor's picture is 4:3 whatever the raster's own shape.
    if (static_cast<long long>(outW) * 3 >= static_cast<long long>(outH) * 4) {
        l.target.h = outH;
        // Adding 1 before dividing by 3 rounds to the nearest pixel: a height of 200 gives 801 / 3
        // = 267.
        l.target.w = std::max(1, (outH * 4 + 1) / 3);
    } else {
        l.target.w = outW;
        l.target.h = std::max(1, (outW * 3 + 2) / 4);
    }
    l.target.w = std::min(l.target.w, outW);
    l.target.h = std::min(l.target.h, outH);
    l.target.x = (outW - l.target.w) / 2;
    l.target.y = (outH - l.target.h) / 2;
    // Rounded up, so the texture is never smaller than the target and the final copy only shrinks
    // it or leaves it alone.
    l.scaleX = std::max(1, (l.target.w + srcW - 1) / srcW);
    l.scaleY = std::max(1, (l.target.h + srcH - 1) / srcH);
    // Filtering is needed unless both axes match exactly: 1600 x 1200 from 320 x 200 gives 5 and 6
    // with nothing left over, while 1280 x 960 would need 4.8 vertically.
    l.smooth = srcW * l.scaleX != l.target.w || srcH * l.scaleY != l.target.h;
    return l;
}

// The divisor is 240, not 200, because the window is 4:3. A 1024 x 768 area gives min(921 / 320,
// 691 / 240) = 2, a 640 x 480 window; a tiny area still gives 1.
int defaultWindowScale(int usableW, int usableH) {
    // Comfortably: nine tenths of the usable area, leaving room for the window's frame.
    return std::max(1, std::min(usableW * 9 / 10 / 320, usableH * 9 / 10 / 240));
}

const std::array<std::uint8_t, 7 * 12> manPicture = [] {
    const char* rows[12] = {"..333..", ".33333.", ".33333.", "..333..", "...3...", "3333333",
                            "..333..", "..333..", "..333..", "..333..", "..3.3..", ".3...3."};
    std::array<std::uint8_t, 7 * 12> p{};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 7; ++x)
            p[static_cast<std::size_t>(y * 7 + x)] =
                rows[y][x] == '.' ? 0 : static_cast<std::uint8_t>(rows[y][x] - '0');
    return p;
}();

namespace {

constexpr std::uint32_t textInk = 0xFFAAAAAA;  // the text screen's light grey on black
constexpr int cursorRowInCell = 7;             // an underscore on the bottom row of the cell

// The highest bit of a glyph row is its leftmost pixel. Unlike fill, this does not clip, so the
// whole 8 x 8 cell must lie inside the frame.
void drawGlyph(Frame& f, int x0, int y0, unsigned char c, std::uint32_t ink, std::uint32_t paper) {
    const auto& rows = glyph(c);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            f.pixels[static_cast<std::size_t>((y0 + y) * f.width + x0 + x)] =
                (rows[y] & (0x80 >> x)) ? ink : paper;
}

void fill(Frame& f, int x0, int y0, int w, int h, std::uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(f.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(f.width, x0 + w); ++x)
            f.pixels[static_cast<std::size_t>(y * f.width + x)] = colour;
}

// The box is 64 x 24 pixels, leaving 8 around the text. A white box with a black one inset by a
// pixel makes the border; on a 320 x 200 frame it starts at (128, 88).
void drawPauseNotice(Frame& f) {
    static constexpr char text[] = "PAUSED";
    const int textW = 6 * 8;
    const int boxW = textW + 16, boxH = 24;
    const int x0 = (f.width - boxW) / 2, y0 = (f.height - boxH) / 2;
    fill(f, x0, y0, boxW, boxH, 0xFFFFFFFF);
    fill(f, x0 + 1, y0 + 1, boxW - 2, boxH - 2, 0xFF000000);
    for (int i = 0; i < 6; ++i)
        drawGlyph(f, x0 + 8 + i * 8, y0 + 8, static_cast<unsigned char>(text[i]), 0xFFFFFFFF, 0xFF000000);
}

}  // namespace

// Rebuilds the whole frame on every call, without consulting the screen's dirty rectangles. The
// order matters: the cursor goes over the picture, and the pause notice over both.
void composeFrame(const Screen& s, const Overlay& overlay, Frame& f) {
    if (s.mode == ScreenMode::Text) {
        f.width = textScreenColumns * 8;
        f.height = textRows * 8;
        f.pixels.assign(static_cast<std::size_t>(f.width * f.height), 0xFF000000);
        // While the text screen is being written it stays dark.
        if (s.textScreenVisible) {
            for (int r = 0; r < textRows; ++r)
                for (int c = 0; c < textScreenColumns; ++c)
                    drawGlyph(f, c * 8, r * 8,
                              static_cast<unsigned char>(
                                  s.textCells[static_cast<std::size_t>(r * textScreenColumns + c)]),
                              textInk, 0xFF000000);
        }
    } else {
        f.width = screenWidth;
        f.height = screenHeight;
        // No clearing is needed here, since the loop below overwrites every pixel; the text branch
        // does clear, because it may draw no glyphs.
        f.pixels.resize(static_cast<std::size_t>(f.width * f.height));
        const auto palette = graphicsPalette(s.backgroundColour);
        for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = palette[s.pixels[i] & 3];
    }
    // A text screen still being written must not betray itself by a cursor on the dark picture.
    const bool textShowing = s.mode == ScreenMode::Graphics || s.textScreenVisible;
    if (overlay.cursorOn && s.cursorVisible && textShowing && s.cursorRow >= 1 && s.cursorRow <= textRows &&
        s.cursorColumn >= 1 && s.cursorColumn <= s.columns()) {
        const std::uint32_t ink = s.mode == ScreenMode::Text ? textInk : 0xFFFFFFFF;
        // Cursor positions count from 1, hence the subtraction: row 25 puts the line at y = 24 * 8
        // + 7 = 199, the last row of the frame.
        fill(f, (s.cursorColumn - 1) * 8, (s.cursorRow - 1) * 8 + cursorRowInCell, 8, 1, ink);
    }
    if (overlay.paused) drawPauseNotice(f);
}

// Widens each source row once, then copies the finished row sy - 1 times. The pitch is in pixels
// and may exceed the row's width, so rows are located by pitch but only frame.width * sx pixels
// are copied.
void scaleUp(const Frame& frame, int sx, int sy, std::uint32_t* dst, int pitchPixels) {
    for (int y = 0; y < frame.height; ++y) {
        std::uint32_t* row = dst + static_cast<std::ptrdiff_t>(y * sy) * pitchPixels;
        const std::uint32_t* src = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
        std::uint32_t* out = row;
        for (int x = 0; x < frame.width; ++x)
            for (int k = 0; k < sx; ++k) *out++ = src[x];
        for (int k = 1; k < sy; ++k)
            std::memcpy(row + static_cast<std::ptrdiff_t>(k) * pitchPixels, row,
                        static_cast<std::size_t>(frame.width * sx) * sizeof(std::uint32_t));
    }
}

// Children go before their owners: the texture belongs to the renderer, and the renderer draws
// into the window.
Display::~Display() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

// On failure, whatever was already created stays in the members for the destructor to release.
bool Display::open(const DisplaySettings& settings, std::string& error) {
    int scale = settings.scale;
    if (scale <= 0) {
        // These starting bounds serve if neither query can supply any.
        SDL_Rect usable{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        scale = defaultWindowScale(usable.w, usable.h);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("vorlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                               240 * scale, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    // The software renderer is a second attempt, made only when SDL finds no driver by itself.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    setIcon(manPicture.data(), 7, 12);
    return true;
}

// Every early return leaves the window's picture and grab as they were. The size is asked of the
// renderer, not the window, because with high-DPI output the two can differ.
void Display::present(const Frame& frame, Frame* grab) {
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return;
    const FrameLayout l = layoutFrame(outW, outH, frame.width, frame.height);
    const int w = frame.width * l.scaleX, h = frame.height * l.scaleY;
    // The texture is kept until its size changes. If creation fails, the null pointer makes the
    // next call try again.
    if (!texture_ || w != textureW_ || h != textureH_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        textureW_ = w;
        textureH_ = h;
        if (!texture_) return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    // SDL gives the pitch in bytes, while scaleUp counts 4-byte pixels. Locked memory need not
    // hold the previous picture, so all of it is written.
    scaleUp(frame, l.scaleX, l.scaleY, static_cast<std::uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(texture_);
    // Set on each frame because a resize can change the fit while the texture's size, and so the
    // texture, stays the same.
    SDL_SetTextureScaleMode(texture_, l.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{l.target.x, l.target.y, l.target.w, l.target.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    // Must come before SDL_RenderPresent, after which the back buffer's contents are undefined.
    // Only the target rectangle is read, without the black bars; a failed read is reported as a
    // zero size, which saveBmp rejects.
    if (grab) {
        grab->width = l.target.w;
        grab->height = l.target.h;
        grab->pixels.assign(static_cast<std::size_t>(l.target.w * l.target.h), 0);
        if (SDL_RenderReadPixels(renderer_, &target, SDL_PIXELFORMAT_ARGB8888, grab->pixels.data(),
                                 l.target.w * 4) != 0)
            grab->width = grab->height = 0;
    }
    SDL_RenderPresent(renderer_);
}

void Display::toggleFullscreen() {
    // The desktop-fullscreen flag consists of more than one bit, one shared with ordinary
    // fullscreen, so the whole mask is compared.
    const bool now =
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, now ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(now ? SDL_ENABLE : SDL_DISABLE);
}

void Display::setIcon(const std::uint8_t* colours, int width, int height) {
    // Doubled and centred on a black square of 32 x 32, as the figure stands on the PC's screen.
    constexpr int size = 32;
    // A figure over 16 pixels either way would not fit once doubled. The 7 x 12 man becomes 14 x
    // 24, placed at (9, 4).
    if (!window_ || width * 2 > size || height * 2 > size) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    const auto palette = graphicsPalette(0);
    auto* px = static_cast<std::uint32_t*>(icon->pixels);
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) px[y * pitch + x] = palette[0];
    const int x0 = (size - width * 2) / 2, y0 = (size - height * 2) / 2;
    for (int y = 0; y < height * 2; ++y)
        for (int x = 0; x < width * 2; ++x)
            px[(y0 + y) * pitch + x0 + x] = palette[colours[(y / 2) * width + x / 2] & 3];
    SDL_SetWindowIcon(window_, icon);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(icon);
}

bool saveBmp(const Frame& frame, const std::string& path) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    // The surface borrows the frame's pixels rather than copying them, so freeing it leaves them
    // alone. Saving only reads them, which is why casting away const is acceptable.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels.data()), frame.width,
                                           frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vorlane
