// SPDX-License-Identifier: GPL-3.0-or-later
// The failure box and the hang-up: SDL's message box shown from a process of its own, kept tied to the game
// through a fork hook, signal handlers and the game's list of children in /proc.
#include "hosts/sdl/failure_box.hpp"

#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace vorlane {

namespace {

#ifdef __linux__
// A closed terminal (SIGHUP) is taken as SIGTERM, which SDL turns into a close of the window: the run records
// its close and its games' results, a name being typed is kept as far as it went, and the dumps are written.
void hangUpAsStop(int) {
    ::kill(::getpid(), SIGTERM);
}

// SDL shows the message box from a process of its own, forked from the game, and waits for it. That process
// is made to go with the game: when the game is killed, and at once when it is asked to stop; and the game
// asked to stop while it waits closes the box and ends (its dumps still written).
volatile sig_atomic_t boxShowing = 0;
pid_t gamePid = 0;

void boxProcessStarts() {
    if (!boxShowing) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != gamePid) _exit(1);  // the game went before the line above took hold
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

// Asked to stop while the box is up: the game's children (the box) are killed, so SDL's wait ends.
void stopWhileBoxShows(int) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(gamePid),
                  static_cast<int>(gamePid));
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
            pid = pid * 10 + (buf[i] - '0');
        } else if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGKILL);
            pid = 0;
        }
    }
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}
#endif

}  // namespace

void takeHangUpAsStop() {
#ifdef __linux__
    struct sigaction now {};
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction hangUp {};
    hangUp.sa_handler = &hangUpAsStop;
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
#endif
}

void showFailureBox(SDL_Window* window, const std::string& message) {
    const SDL_MessageBoxButtonData ok{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, window, "vorlane", message.c_str(), 1, &ok, nullptr};
#ifdef __linux__
    static const bool hooked = pthread_atfork(nullptr, nullptr, &boxProcessStarts) == 0;
    (void)hooked;
    gamePid = getpid();
    struct sigaction stop {
    }, savedTerm{}, savedInt{}, savedHup{};
    stop.sa_handler = &stopWhileBoxShows;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, &savedTerm);
    sigaction(SIGINT, &stop, &savedInt);
    sigaction(SIGHUP, &stop, &savedHup);
    boxShowing = 1;
#endif
    int pressed = 0;
    SDL_ShowMessageBox(&box, &pressed);
#ifdef __linux__
    boxShowing = 0;
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGHUP, &savedHup, nullptr);
#endif
}

}  // namespace vorlane
