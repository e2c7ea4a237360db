// Composing, scaling and presenting the game's screen in the window, the icon, and screenshots.
#include "hosts/sdl/display.hpp"

#include <algorithm>
#include <cstring>

namespace vorlane {

FrameLayout layoutFrame(int outW, int outH, int srcW, int srcH) {
    FrameLayout l;
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    // The monitor's picture is 4:3 whatever the raster's own shape.
    if (static_cast<long long>(outW) * 3 >= static_cast<long long>(outH) * 4) {
        l.target.h = outH;
        l.target.w = std::max(1, (outH * 4 + 1) / 3);
    } else {
        l.target.w = outW;
        l.target.h = std::max(1, (outW * 3 + 2) / 4);
    }
    l.target.w = std::min(l.target.w, outW);
    l.target.h = std::min(l.target.h, outH);
    l.target.x = (outW - l.target.w) / 2;
    l.target.y = (outH - l.target.h) / 2;
    l.scaleX = std::max(1, (l.target.w + srcW - 1) / srcW);
    l.scaleY = std::max(1, (l.target.h + srcH - 1) / srcH);
    l.smooth = srcW * l.scaleX != l.target.w || srcH * l.scaleY != l.target.h;
    return l;
}

int defaultWindowScale(int usableW, int usableH) {
    // Comfortably: nine tenths of the usable area, leaving room for the window's frame.
    return std::max(1, std::min(usableW * 9 / 10 / 320, usableH * 9 / 10 / 240));
}

ScaleTaps scaleTaps(int outSize, int srcSize, int wholeMultiple) {
    ScaleTaps t;
    const auto n = static_cast<std::size_t>(outSize);
    t.first.resize(n);
    t.second.resize(n);
    t.weight.resize(n);
    const int big = srcSize * wholeMultiple;  // the whole-multiple picture's size
    const double ratio = static_cast<double>(big) / outSize;
    for (int i = 0; i < outSize; ++i) {
        const double u = std::clamp((i + 0.5) * ratio - 0.5, 0.0, big - 1.0);
        const int i0 = static_cast<int>(u);
        const int i1 = std::min(i0 + 1, big - 1);
        const auto k = static_cast<std::size_t>(i);
        t.first[k] = i0 / wholeMultiple;
        t.second[k] = i1 / wholeMultiple;
        t.weight[k] = t.first[k] == t.second[k] ? 0 : static_cast<std::uint16_t>(std::lround((u - i0) * 256));
        if (t.weight[k] == 0) t.second[k] = t.first[k];
        if (t.weight[k] == 256) {
            t.first[k] = t.second[k];
            t.weight[k] = 0;
        }
    }
    return t;
}

namespace {

std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((a & 0x00FF00) * v + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
    return 0xFF000000u | rb | g;
}

void stretchRow(const Frame& frame, int y, const ScaleTaps& columns, std::uint32_t* out) {
    const std::uint32_t* src = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
    for (std::size_t x = 0; x < columns.first.size(); ++x) {
        const std::uint32_t p = src[columns.first[x]];
        out[x] = columns.weight[x] ? blend(p, src[columns.second[x]], columns.weight[x]) : p;
    }
}

void outputRow(const ScaleTaps& rows, std::size_t y, const std::vector<std::uint32_t>& stretched,
               std::size_t width, std::uint32_t* out) {
    const std::uint32_t* a = stretched.data() + static_cast<std::size_t>(rows.first[y]) * width;
    if (!rows.weight[y]) {
        std::memcpy(out, a, width * sizeof(std::uint32_t));
        return;
    }
    const std::uint32_t* b = stretched.data() + static_cast<std::size_t>(rows.second[y]) * width;
    for (std::size_t x = 0; x < width; ++x) out[x] = blend(a[x], b[x], rows.weight[y]);
}

}  // namespace

Display::~Display() {
    if (window_) SDL_DestroyWindow(window_);
}

bool Display::open(const DisplaySettings& settings, std::string& error) {
    int scale = settings.scale;
    if (scale <= 0) {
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
    if (!SDL_GetWindowSurface(window_)) {
        error = SDL_GetError();
        return false;
    }
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    setIcon(manPicture.data(), 7, 12);
    return true;
}

void Display::present(const Frame& frame, bool whole, Frame* grab) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    const FrameLayout l = layoutFrame(surface->w, surface->h, frame.width, frame.height);
    const Rect t = l.target;
    if (surface->w != shownW_ || surface->h != shownH_ || frame.width != shown_.width ||
        frame.height != shown_.height) {
        columns_ = scaleTaps(t.w, frame.width, l.scaleX);
        rows_ = scaleTaps(t.h, frame.height, l.scaleY);
        stretched_.assign(static_cast<std::size_t>(t.w) * static_cast<std::size_t>(frame.height), 0);
        whole = true;
    }

    // The frame rows that changed, stretched across again; then every output row made from one of them.
    const auto width = static_cast<std::size_t>(t.w);
    std::vector<bool> changed(static_cast<std::size_t>(frame.height), whole);
    bool any = whole;
    for (int y = 0; y < frame.height; ++y) {
        const auto k = static_cast<std::size_t>(y);
        if (!whole) {
            const auto* now = frame.pixels.data() + k * static_cast<std::size_t>(frame.width);
            const auto* was = shown_.pixels.data() + k * static_cast<std::size_t>(frame.width);
            changed[k] =
                std::memcmp(now, was, static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t)) != 0;
        }
        if (changed[k]) {
            stretchRow(frame, y, columns_, stretched_.data() + k * width);
            any = true;
        }
    }
    shown_ = frame;
    shownW_ = surface->w;
    shownH_ = surface->h;

    // XRGB or ARGB surfaces take our pixels as they are; any other format gets them converted row by row.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                        surface->format->format == SDL_PIXELFORMAT_RGB888;
    if (!direct) canvas_.resize(width);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    std::vector<SDL_Rect> dirty;
    for (std::size_t y = 0; any && y < rows_.first.size(); ++y) {
        if (!changed[static_cast<std::size_t>(rows_.first[y])] &&
            !changed[static_cast<std::size_t>(rows_.second[y])])
            continue;
        auto* line = static_cast<Uint8*>(surface->pixels) + (t.y + static_cast<int>(y)) * surface->pitch;
        if (direct) {
            outputRow(rows_, y, stretched_, width, reinterpret_cast<std::uint32_t*>(line) + t.x);
        } else {
            outputRow(rows_, y, stretched_, width, canvas_.data());
            SDL_ConvertPixels(t.w, 1, SDL_PIXELFORMAT_ARGB8888, canvas_.data(), t.w * 4,
                              surface->format->format, line + t.x * surface->format->BytesPerPixel,
                              surface->pitch);
        }
        const int row = t.y + static_cast<int>(y);
        if (!dirty.empty() && dirty.back().y + dirty.back().h == row)
            ++dirty.back().h;
        else
            dirty.push_back(SDL_Rect{t.x, row, t.w, 1});
    }
    if (grab) {
        grab->width = t.w;
        grab->height = t.h;
        grab->pixels.resize(width * static_cast<std::size_t>(t.h));
        SDL_ConvertPixels(t.w, t.h, surface->format->format,
                          static_cast<Uint8*>(surface->pixels) + t.y * surface->pitch +
                              t.x * surface->format->BytesPerPixel,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, grab->pixels.data(), t.w * 4);
        for (std::uint32_t& p : grab->pixels) p |= 0xFF000000u;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole)
        SDL_UpdateWindowSurface(window_);
    else if (!dirty.empty())
        SDL_UpdateWindowSurfaceRects(window_, dirty.data(), static_cast<int>(dirty.size()));
}

void Display::toggleFullscreen() {
    const bool now =
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, now ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(now ? SDL_ENABLE : SDL_DISABLE);
}

void Display::leaveFullscreen() {
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_SetWindowFullscreen(window_, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

void Display::setIcon(const std::uint8_t* colours, int width, int height) {
    // Doubled and centred on a black square of 32 x 32, as the figure stands on the PC's screen.
    constexpr int size = 32;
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
    SDL_FreeSurface(icon);
}

bool saveBmp(const Frame& frame, const std::string& path) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels.data()), frame.width,
                                           frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vorlane
