// SPDX-License-Identifier: GPL-3.0-or-later
// Composing, scaling and presenting the game's screen in the window, the icon, and screenshots.
#include "hosts/sdl/display.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hosts/desktop/desktop_storage.hpp"
#include "hosts/desktop/folders.hpp"

#ifndef VORLANE_HAVE_STB
#define VORLANE_HAVE_STB 0
#endif
#if VORLANE_HAVE_STB
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
// The file is written by the game itself, checked at every step: the writer only makes the bytes.
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#endif

namespace vorlane {

// Fits the largest 4:3 rectangle into the output and centres it. For 1920 x 1080 and a 320 x 200
// frame, 5760 >= 4320 picks the full height: the target is 1440 x 1080 at x = 240, with scales 5
// and 6, and smooth because 5 * 320 is not 1440. The source sizes are divisors here, so they must
// be positive; draw turns empty frames away before calling.
FrameLayout layoutFrame(int outW, int outH, int srcW, int srcH) {
    FrameLayout l;
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    // The monitor's picture is 4:3 whatever the raster's own shape.
    if (static_cast<long long>(outW) * 3 >= static_cast<long long>(outH) * 4) {
        l.target.h = outH;
        // Adding 1 before dividing by 3 rounds to the nearest pixel, as adding 2 before dividing
        // by 4 does in the other branch.
        l.target.w = std::max(1, (outH * 4 + 1) / 3);
    } else {
        l.target.w = outW;
        l.target.h = std::max(1, (outW * 3 + 2) / 4);
    }
    // draw writes at offsets from this rectangle, so it must lie wholly inside the output.
    l.target.w = std::min(l.target.w, outW);
    l.target.h = std::min(l.target.h, outH);
    l.target.x = (outW - l.target.w) / 2;
    l.target.y = (outH - l.target.h) / 2;
    // Rounded up, so the enlarged frame is at least as large as the target and the smooth step
    // after it only ever shrinks.
    l.scaleX = std::max(1, (l.target.w + srcW - 1) / srcW);
    l.scaleY = std::max(1, (l.target.h + srcH - 1) / srcH);
    l.smooth = srcW * l.scaleX != l.target.w || srcH * l.scaleY != l.target.h;
    return l;
}

int defaultWindowScale(int usableW, int usableH) {
    // Comfortably: nine tenths of the usable area, leaving room for the window's frame.
    return std::max(1, std::min(usableW * 9 / 10 / pictureUnitWidth, usableH * 9 / 10 / pictureUnitHeight));
}

// Works out, for each output pixel, which two source pixels it mixes and how much of the second,
// as if the source were first repeated `wholeMultiple` times and then resized linearly. With
// outSize 3, srcSize 2 and multiple 2, the outputs are source 0 alone, 0 and 1 at weight 128, and
// source 1 alone. Pixels so keep flat insides, and only their edges are mixed.
ScaleTaps scaleTaps(int outSize, int srcSize, int wholeMultiple) {
    ScaleTaps t;
    const auto n = static_cast<std::size_t>(outSize);
    t.first.resize(n);
    t.second.resize(n);
    t.weight.resize(n);
    const int big = srcSize * wholeMultiple;  // the whole-multiple frame's size
    const double ratio = static_cast<double>(big) / outSize;
    for (int i = 0; i < outSize; ++i) {
        // Pixel centres are matched, not corners, hence the halves. The clamp keeps the outermost
        // outputs on the first and last enlarged pixels, so neither index leaves the source.
        const double u = std::clamp((i + 0.5) * ratio - 0.5, 0.0, big - 1.0);
        const int i0 = static_cast<int>(u);
        const int i1 = std::min(i0 + 1, big - 1);
        const auto k = static_cast<std::size_t>(i);
        t.first[k] = i0 / wholeMultiple;
        t.second[k] = i1 / wholeMultiple;
        t.weight[k] = t.first[k] == t.second[k] ? 0 : static_cast<std::uint16_t>(std::lround((u - i0) * 256));
        // An output that takes nothing from its second pixel must not name it, or reach would
        // count it as a reader and changed areas would grow for nothing.
        if (t.weight[k] == 0) t.second[k] = t.first[k];
        // A fraction such as 0.999 rounds to 256, which means the second pixel alone. It is stored
        // as a plain copy, so the weights left over lie between 1 and 255.
        if (t.weight[k] == 256) {
            t.first[k] = t.second[k];
            t.weight[k] = 0;
        }
    }
    return t;
}

namespace {

// Mixes red and blue in one multiplication: the eight free bits above each channel take up its
// product, and since the weights add up to 256 nothing carries into the neighbour or past 32 bits.
// `w` must be 0 to 256. Half of 255 over 0 gives 255 * 128 >> 8 = 127. The result is always
// opaque.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((a & 0x00FF00) * v + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
    return 0xFF000000u | rb | g;
}

// Output columns [lo, hi) of frame row y, stretched across.
void stretchRow(const Frame& frame, int y, const ScaleTaps& columns, std::uint32_t* out, int lo, int hi) {
    const std::uint32_t* src = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
    // `lo` and `hi` are columns of the whole output row and `out` is the row's start, so a partial
    // update lands where a full one would.
    for (auto x = static_cast<std::size_t>(lo); x < static_cast<std::size_t>(hi); ++x) {
        const std::uint32_t p = src[columns.first[x]];
        out[x] = columns.weight[x] ? blend(p, src[columns.second[x]], columns.weight[x]) : p;
    }
}

// Output row y's columns [lo, hi), from the stretched frame rows it is made of.
void outputRow(const ScaleTaps& rows, std::size_t y, const std::vector<std::uint32_t>& stretched,
               std::size_t width, std::uint32_t* out, int lo, int hi) {
    const std::uint32_t* a = stretched.data() + static_cast<std::size_t>(rows.first[y]) * width;
    const auto from = static_cast<std::size_t>(lo), to = static_cast<std::size_t>(hi);
    // A row with a single source is copied as it is. That is the common case when the picture is
    // enlarged, since only rows on an edge between two frame rows need mixing.
    if (!rows.weight[y]) {
        std::memcpy(out + from, a + from, (to - from) * sizeof(std::uint32_t));
        return;
    }
    const std::uint32_t* b = stretched.data() + static_cast<std::size_t>(rows.second[y]) * width;
    for (std::size_t x = from; x < to; ++x) out[x] = blend(a[x], b[x], rows.weight[y]);
}

// For each source pixel, the outputs that read it.
void reach(const ScaleTaps& taps, int srcSize, std::vector<int>& lo, std::vector<int>& hi) {
    // Turns the taps round: lo and hi bound the outputs reading each source pixel, hi being one
    // past the last. In the three-from-two example of scaleTaps, source 0 gets [0, 2) and source 1
    // gets [1, 3), output 1 belonging to both.
    lo.assign(static_cast<std::size_t>(srcSize), static_cast<int>(taps.first.size()));
    hi.assign(static_cast<std::size_t>(srcSize), 0);
    for (std::size_t i = 0; i < taps.first.size(); ++i)
        for (const int s : {taps.first[i], taps.second[i]}) {
            const auto k = static_cast<std::size_t>(s);
            lo[k] = std::min(lo[k], static_cast<int>(i));
            hi[k] = std::max(hi[k], static_cast<int>(i) + 1);
        }
}

}  // namespace

Display::~Display() {
#if VORLANE_HAVE_X11
    x11_.detach();  // before the window and the server's connection go
#endif
    if (window_) SDL_DestroyWindow(window_);
}

bool Display::open(const DisplaySettings& settings, std::string& error) {
    int scale = settings.scale;
    // A scale of zero or less asks for one chosen from the first display. Its full bounds are
    // tried when the usable ones cannot be had, and the 1024 x 768 preset serves if neither call
    // fills the rectangle.
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        scale = defaultWindowScale(usable.w, usable.h);
    }
    // With high DPI allowed, the drawable area can have more pixels than the window size asked
    // for, so drawing takes its sizes from the canvas and never from the scale chosen here.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("vorlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               pictureUnitWidth * scale, pictureUnitHeight * scale, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, pictureUnitWidth, pictureUnitHeight);
    Canvas c;
    // Asked for now, though nothing is drawn yet, so that a window that cannot be drawn into fails
    // here with a message. The window itself stays in window_ for the destructor to destroy.
    if (!canvas(c)) {
        error = SDL_GetError();
        return false;
    }
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    setIcon(manIcon.data(), 7, 12);
    return true;
}

// True while the cached taps, reach tables and stretched rows still match both the window and the
// frame. draw rebuilds them all as soon as one of the four sizes differs.
bool Display::layoutFits(const Canvas& c, const Frame& frame) const {
    return c.w == shownW_ && c.h == shownH_ && frame.width == frameW_ && frame.height == frameH_;
}

// Fills `c` with the pixels to draw into, either the memory shared with the X server or SDL's
// window surface. Neither outlasts a change of window size, so it is asked anew for every draw and
// `c` must not be kept.
bool Display::canvas(Canvas& c) {
#if VORLANE_HAVE_X11
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (!triedX11_) {
        // The first time; once refused, SDL's way for good. A way chosen in the environment
        // (SDL_FRAMEBUFFER_ACCELERATION=opengl, say) is SDL's own, and is left to it.
        triedX11_ = true;
        const char* chosen = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION");
        if (!chosen || !*chosen || std::strcmp(chosen, "0") == 0) x11_.attach(window_, w, h);
    } else if (x11_.attached() && (w != x11_.width() || h != x11_.height())) {
        // If this attach fails, the test below finds nothing attached and SDL's surface is used
        // from then on, because triedX11_ stays set.
        x11_.attach(window_, w, h);  // the window's new size
    }
    if (x11_.attached()) {
        c.pixels = reinterpret_cast<Uint8*>(x11_.pixels());
        c.pitch = x11_.pitch();
        c.w = x11_.width();
        c.h = x11_.height();
        c.format = SDL_PIXELFORMAT_RGB888;
        c.bytesPerPixel = 4;
        // A null surface is how draw tells the X11 way from SDL's: nothing to lock, and the
        // rectangles go out through x11_.
        c.surface = nullptr;
        return true;
    }
#endif
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    c.pixels = static_cast<Uint8*>(surface->pixels);
    c.pitch = surface->pitch;
    c.w = surface->w;
    c.h = surface->h;
    c.format = surface->format->format;
    c.bytesPerPixel = surface->format->BytesPerPixel;
    c.surface = surface;
    return true;
}

bool Display::sharesMemoryWithX() const {
#if VORLANE_HAVE_X11
    return x11_.attached();
#else
    return false;
#endif
}

void Display::present(const Frame& frame) {
    draw(frame, {}, true);
}

void Display::presentAreas(const Frame& frame, std::span<const Rect> areas) {
    if (!areas.empty()) draw(frame, areas, false);
}

// Carries changed frame areas to the window in two steps: frame rows are stretched across into
// stretched_, then output rows are mixed from those. Both steps touch only the columns and rows
// that the areas reach, after which the same rectangles are sent. `whole` also blackens the bars
// and sends everything.
void Display::draw(const Frame& frame, std::span<const Rect> areas, bool whole) {
    Canvas c;
    if (!canvas(c) || c.w <= 0 || c.h <= 0 || frame.width <= 0 || frame.height <= 0) return;
    if (!layoutFits(c, frame)) {
        const FrameLayout l = layoutFrame(c.w, c.h, frame.width, frame.height);
        target_ = l.target;
        columns_ = scaleTaps(target_.w, frame.width, l.scaleX);
        rows_ = scaleTaps(target_.h, frame.height, l.scaleY);
        reach(columns_, frame.width, columnLo_, columnHi_);
        reach(rows_, frame.height, rowLo_, rowHi_);
        // Holds every frame row at the target's width and is kept between calls, which is what
        // lets a small change be redrawn without stretching the rest of the frame again.
        stretched_.assign(static_cast<std::size_t>(target_.w) * static_cast<std::size_t>(frame.height), 0);
        canvas_.assign(static_cast<std::size_t>(target_.w), 0);
        // Reserved once so that drawing need not allocate. The capacity also serves as the limit
        // on the list, tested further down.
        sent_.reserve(DirtyRegion::capacity + 8);
        shownW_ = c.w;
        shownH_ = c.h;
        frameW_ = frame.width;
        frameH_ = frame.height;
        // The canvas still shows the old layout and stretched_ has just been zeroed, so the areas
        // asked for would not be enough.
        whole = true;
    }
    const Rect all{0, 0, frame.width, frame.height};
    if (whole) areas = std::span<const Rect>(&all, 1);

    // XRGB or ARGB pixels take ours as they are; any other format gets them converted row by row.
    const bool direct = c.format == SDL_PIXELFORMAT_ARGB8888 || c.format == SDL_PIXELFORMAT_RGB888;
    SDL_Surface* surface = c.surface;
    if (surface && SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // Read again after locking, since a surface that needs a lock has a dependable pixel pointer
    // only while it is held.
    if (surface) c.pixels = static_cast<Uint8*>(surface->pixels);
    if (whole) {
        if (surface)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        else
            for (int y = 0; y < c.h; ++y)
                std::memset(c.pixels + y * c.pitch, 0, static_cast<std::size_t>(c.w) * 4);
    }
    const auto width = static_cast<std::size_t>(target_.w);
    sent_.clear();
    for (Rect a : areas) {
        // Clipped to the frame because the edges are used as indices into the reach tables. An
        // area wholly outside is dropped.
        const int x0 = std::max(a.x, 0), y0 = std::max(a.y, 0);
        const int x1 = std::min(a.x + a.w, frame.width), y1 = std::min(a.y + a.h, frame.height);
        // Taps never run backwards, so the first reader of the leftmost pixel and the last reader
        // of the rightmost one bound every column the area touches.
        if (x0 >= x1 || y0 >= y1) continue;
        // The frame's pixels changed: their rows are stretched again where they reach, then the output rows
        // that read those rows are made again over the same columns.
        const int lo = columnLo_[static_cast<std::size_t>(x0)],
                  hi = columnHi_[static_cast<std::size_t>(x1 - 1)];
        for (int y = y0; y < y1; ++y)
            stretchRow(frame, y, columns_, stretched_.data() + static_cast<std::size_t>(y) * width, lo, hi);
        // The range can include an output row mixed from a changed frame row and an unchanged
        // neighbour. The neighbour's stretched pixels are still there from an earlier draw.
        const int top = rowLo_[static_cast<std::size_t>(y0)],
                  bottom = rowHi_[static_cast<std::size_t>(y1 - 1)];
        for (int y = top; y < bottom; ++y) {
            Uint8* line = c.pixels + (target_.y + y) * c.pitch;
            if (direct) {
                outputRow(rows_, static_cast<std::size_t>(y), stretched_, width,
                          reinterpret_cast<std::uint32_t*>(line) + target_.x, lo, hi);
            } else {
                // The row is made in our own format in canvas_ first, then only its changed
                // columns are converted into place.
                outputRow(rows_, static_cast<std::size_t>(y), stretched_, width, canvas_.data(), lo, hi);
                SDL_ConvertPixels(hi - lo, 1, SDL_PIXELFORMAT_ARGB8888, canvas_.data() + lo, (hi - lo) * 4,
                                  c.format, line + (target_.x + lo) * c.bytesPerPixel, c.pitch);
            }
        }
        // Once the reserve is full, further rectangles are left out of the list, though their
        // pixels have been drawn.
        if (sent_.size() < sent_.capacity())
            sent_.push_back(SDL_Rect{target_.x + lo, target_.y + top, hi - lo, bottom - top});
    }
    // A full list may lack some rectangles, so it is taken to mean that the whole window must be
    // sent.
    const bool everything = whole || sent_.size() == sent_.capacity();
    if (surface && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
#if VORLANE_HAVE_X11
    if (!surface) {
        const SDL_Rect window{0, 0, c.w, c.h};
        if (everything)
            x11_.send(&window, 1);
        else
            x11_.send(sent_.data(), static_cast<int>(sent_.size()));
        return;
    }
#endif
    if (everything)
        SDL_UpdateWindowSurface(window_);
    else if (!sent_.empty())
        SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
}

// Gives the target rectangle only, without the black bars, at the size shown and not the frame's
// own.
void Display::readBack(Frame& out) const {
    const Rect t = target_;
#if VORLANE_HAVE_X11
    if (x11_.attached()) {
        // What the server shows, not what was drawn for it: the test of what was sent.
        std::vector<std::uint32_t> window(static_cast<std::size_t>(x11_.width()) *
                                          static_cast<std::size_t>(x11_.height()));
        out.width = t.w;
        out.height = t.h;
        out.pixels.assign(static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h), 0);
        // On failure `out` keeps the right size with every pixel zero.
        if (!x11_.readBack(window.data())) return;
        for (int y = 0; y < t.h; ++y)
            std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.w),
                        window.data() +
                            static_cast<std::size_t>(t.y + y) * static_cast<std::size_t>(x11_.width()) + t.x,
                        static_cast<std::size_t>(t.w) * 4);
        return;
    }
#endif
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    out.width = t.w;
    out.height = t.h;
    out.pixels.resize(static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h));
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(
        t.w, t.h, surface->format->format,
        static_cast<Uint8*>(surface->pixels) + t.y * surface->pitch + t.x * surface->format->BytesPerPixel,
        surface->pitch, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), t.w * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // A surface format without alpha carries no opacity of its own, so it is set here to match the
    // opaque pixels that blend makes.
    for (std::uint32_t& p : out.pixels) p |= 0xFF000000u;
}

void Display::toggleFullscreen() {
    // SDL's desktop-fullscreen value has more than one bit and includes the plain fullscreen bit,
    // so the whole mask is compared. The window must be open by now.
    const bool now =
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, now ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(now ? SDL_ENABLE : SDL_DISABLE);
}

void Display::leaveFullscreen() {
    // The single bit catches either kind of fullscreen. Without a window, or already in one,
    // neither the mode nor the cursor is touched.
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_SetWindowFullscreen(window_, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

// `colours` holds width * height bytes, row by row, of which the low two bits pick the palette
// entry. A figure that would not fit once doubled leaves the icon unchanged.
void Display::setIcon(const std::uint8_t* colours, int width, int height) {
    // Doubled and centred on a black square of 32 x 32, as the figure stands on the PC's screen.
    constexpr int size = 32;
    if (!window_ || width * 2 > size || height * 2 > size) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    const auto palette = graphicsPalette(0);
    auto* px = static_cast<std::uint32_t*>(icon->pixels);
    // SDL gives the pitch in bytes, while px counts four-byte pixels.
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) px[y * pitch + x] = palette[0];
    // The 7 x 12 figure that open passes becomes 14 x 24 and starts at column 9, row 4.
    const int x0 = (size - width * 2) / 2, y0 = (size - height * 2) / 2;
    for (int y = 0; y < height * 2; ++y)
        for (int x = 0; x < width * 2; ++x)
            px[(y0 + y) * pitch + x0 + x] = palette[colours[(y / 2) * width + x / 2] & 3];
    SDL_SetWindowIcon(window_, icon);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(icon);
}

namespace {

// The frame with its rows fitted to a 4:3 picture of its own width: repeated first to the whole multiple at
// least as tall, then smoothly to the height, as the window shows it.
void fitFourThree(const Frame& in, Frame& out) {
    out.width = in.width;
    out.height = std::max(1, in.width * 3 / 4);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // For 320 x 200 the height becomes 240 and the multiple (240 + 199) / 200 = 2, so 400 repeated
    // rows are brought down to 240.
    const ScaleTaps rows = scaleTaps(out.height, in.height, (out.height + in.height - 1) / in.height);
    for (int y = 0; y < out.height; ++y) {
        const auto k = static_cast<std::size_t>(y);
        for (int x = 0; x < out.width; ++x)
            out.pixels[k * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] =
                blend(in.at(x, rows.first[k]), in.at(x, rows.second[k]), rows.weight[k]);
    }
}

}  // namespace

const char* screenshotExtension() {
    return VORLANE_HAVE_STB ? "png" : "bmp";
}

// Returns the whole picture file as bytes, or an empty string on failure, which saveScreenshotIn
// turns into its error. `pixels` is the caller's working buffer and its old contents are lost.
std::string encodeScreenshot(const Frame& frame, int scale, bool fourThree,
                             std::vector<std::uint8_t>& pixels) {
    if (frame.width <= 0 || frame.height <= 0) return {};
    scale = std::clamp(scale, 1, 8);
    Frame shaped;
    if (fourThree) fitFourThree(frame, shaped);
    const Frame& shot = fourThree ? shaped : frame;
    const int w = shot.width * scale, h = shot.height * scale;
    std::string out;
#if VORLANE_HAVE_STB
    scaledBytes(shot, scale, scale, 3, pixels);
    // stb takes a plain function pointer, so the lambda captures nothing and gets the string
    // through the context pointer. It appends, so the data may come in several pieces.
    auto append = [](void* into, void* data, int size) {
        static_cast<std::string*>(into)->append(static_cast<const char*>(data),
                                                static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &out, w, h, 3, pixels.data(), w * 3)) return {};
#else
    scaledBytes(shot, scale, scale, 4, pixels);
    // The surface borrows `pixels` without copying, so the buffer must stay unchanged until the
    // surface is freed.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    // Room for the pixels and any header SDL writes before them.
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    // The 0 tells SDL not to close the stream, whose position is still needed to learn how many
    // bytes were written.
    const bool ok = rw && SDL_SaveBMP_RW(s, rw, 0) == 0;
    const Sint64 size = rw ? SDL_RWtell(rw) : -1;
    if (rw) SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (!ok || size <= 0) return {};
    out.resize(static_cast<std::size_t>(size));
#endif
    return out;
}

// Tries vorlane-001, vorlane-002 and so on until a name is free, so no existing picture is
// replaced. Each call starts from 1, which means a gap left by a deleted picture is filled first.
// Past 999 the number simply grows longer. Only a taken name leads to another try; a failed write
// ends the search.
std::string saveScreenshotIn(const std::string& folder, const std::string& bytes, std::string& error) {
    if (bytes.empty()) {
        error = "the picture could not be made";
        return {};
    }
    const std::filesystem::path at(std::u8string(folder.begin(), folder.end()));
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vorlane-%03d.%s", n, screenshotExtension());
        std::string path = utf8(at / name);
        switch (writeNewFile(path, bytes, error)) {
            case NewFile::Written:
                return path;
            case NewFile::Failed:
                error = path + ": " + error;
                return {};
            case NewFile::Taken:
                break;
        }
    }
    error = folder + ": full of screenshots";
    return {};
}

std::string saveScreenshot(const std::string& bytes, std::string& error) {
    const auto folders = playerFolders(systemEnvironment, programFolder(), error);
    if (!folders) return {};
    const std::filesystem::path folder = folders->screenshots();
    // readyFolder answers with an empty string on success, so this also clears anything left in
    // `error`. The folder is made here, when a picture is first saved.
    error = readyFolder(folder, "screenshots");
    if (!error.empty()) return {};
    return saveScreenshotIn(utf8(folder), bytes, error);
}

}  // namespace vorlane
