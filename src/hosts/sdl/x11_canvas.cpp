// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the window's picture through shared memory on an X server, without a round trip a frame.
#include "hosts/sdl/x11_canvas.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace vorlane {

namespace {

// Set by the error handler while the server is asked to attach the shared memory: a server on another
// machine (a display forwarded over the network) refuses it.
bool attachRefused = false;
int noteRefusal(::Display*, XErrorEvent*) {
    attachRefused = true;
    return 0;
}

}  // namespace

struct X11Canvas::State {
    ::Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    // The request number of the last rectangle sent, whose completion the server reports as an event.
    unsigned long lastSent = 0;
    bool sentSinceLook = false;

    bool serverAttached = false;  // the server has the shared memory attached

    ~State() { release(); }
    void release() {
        if (!display) return;
        if (serverAttached) {
            XShmDetach(display, &shm);
            XSync(display, False);
            serverAttached = false;
        }
        if (image) {
            image->data = nullptr;  // the shared segment is not Xlib's to free
            XDestroyImage(image);
            image = nullptr;
        }
        if (shm.shmaddr) shmdt(shm.shmaddr);
        shm = {};
        if (gc) XFreeGC(display, gc);
        gc = nullptr;
        display = nullptr;
    }
};

X11Canvas::X11Canvas() = default;
X11Canvas::~X11Canvas() = default;

bool X11Canvas::attached() const {
    return state_ && state_->image;
}

int X11Canvas::width() const {
    return attached() ? state_->image->width : 0;
}

int X11Canvas::height() const {
    return attached() ? state_->image->height : 0;
}

int X11Canvas::pitch() const {
    return attached() ? state_->image->bytes_per_line : 0;
}

void X11Canvas::detach() {
    state_.reset();
}

bool X11Canvas::attach(SDL_Window* window, int width, int height) {
    detach();
    if (!window || width <= 0 || height <= 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    if (!XShmQueryExtension(display)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes)) return false;
    const Visual* v = attributes.visual;
    const int nativeOrder = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    // SDL gives its windows a DirectColor visual where there is one, with a colour map that shows each
    // pixel's value as it is, as TrueColor does; SDL's own picture is written the same way.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF ||
        (attributes.depth != 24 && attributes.depth != 32) || ImageByteOrder(display) != nativeOrder)
        return false;

    auto s = std::make_unique<State>();
    s->display = display;
    s->window = xwindow;
    s->image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                               nullptr, &s->shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!s->image) return false;
    if (s->image->bits_per_pixel != 32) return false;
    const auto bytes = static_cast<std::size_t>(s->image->bytes_per_line) * static_cast<std::size_t>(height);
    s->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->shm.shmid < 0) return false;
    void* memory = shmat(s->shm.shmid, nullptr, 0);
    // shmat says it failed by returning (void*)-1, an integer made a pointer by its own definition.
    if (memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        shmctl(s->shm.shmid, IPC_RMID, nullptr);
        return false;
    }
    s->shm.shmaddr = s->image->data = static_cast<char*>(memory);
    s->shm.readOnly = False;
    std::memset(memory, 0, bytes);

    XSync(display, False);
    attachRefused = false;
    const auto previous = XSetErrorHandler(&noteRefusal);
    const bool asked = XShmAttach(display, &s->shm);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Marked for removal now: it goes when both the game and the server have let go of it, even if the game
    // is killed.
    shmctl(s->shm.shmid, IPC_RMID, nullptr);
    if (!asked || attachRefused) return false;
    s->serverAttached = true;
    s->gc = XCreateGC(display, xwindow, 0, nullptr);
    if (!s->gc) return false;
    state_ = std::move(s);
    return true;
}

std::uint32_t* X11Canvas::pixels() {
    if (!attached()) return nullptr;
    State& s = *state_;
    // The server reads the rectangles from this memory when it gets to them. Its completion event for the
    // last one has nearly always been read in with the window's events since; if not, wait for it.
    if (s.sentSinceLook && LastKnownRequestProcessed(s.display) < s.lastSent) XSync(s.display, False);
    s.sentSinceLook = false;
    return reinterpret_cast<std::uint32_t*>(s.image->data);
}

void X11Canvas::send(const SDL_Rect* rects, int count) {
    if (!attached() || count <= 0) return;
    State& s = *state_;
    // Each rectangle within the picture; the last one sent asks for the server's word that it is done.
    auto clipped = [&s](const SDL_Rect& r) {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.w, s.image->width), y1 = std::min(r.y + r.h, s.image->height);
        return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    };
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (const SDL_Rect c = clipped(rects[i]); c.w > 0 && c.h > 0) last = i;
    for (int i = 0; i <= last; ++i) {
        const SDL_Rect c = clipped(rects[i]);
        if (c.w <= 0 || c.h <= 0) continue;
        s.lastSent = NextRequest(s.display);
        XShmPutImage(s.display, s.window, s.gc, s.image, c.x, c.y, c.x, c.y, static_cast<unsigned>(c.w),
                     static_cast<unsigned>(c.h), i == last ? True : False);
        s.sentSinceLook = true;
    }
    XFlush(s.display);
}

bool X11Canvas::readBack(std::uint32_t* out) const {
    if (!attached()) return false;
    const State& s = *state_;
    XImage* shown = XGetImage(s.display, s.window, 0, 0, static_cast<unsigned>(s.image->width),
                              static_cast<unsigned>(s.image->height), AllPlanes, ZPixmap);
    if (!shown) return false;
    for (int y = 0; y < s.image->height; ++y)
        for (int x = 0; x < s.image->width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.image->width) +
                static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(shown, x, y)) | 0xFF000000u;
    XDestroyImage(shown);
    return true;
}

}  // namespace vorlane
