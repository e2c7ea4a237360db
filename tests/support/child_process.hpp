// SPDX-License-Identifier: GPL-3.0-or-later
// A test's child process given a bounded time to end: no test waits for ever on a program that hangs.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlane::test {

// Waits up to `ms` for `child` to end, with its status in `status`. A child still running then is killed and
// reaped, and the answer is false.
inline bool endedWithin(pid_t child, int& status, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child) return true;
        usleep(10'000);
    }
    if (waitpid(child, &status, WNOHANG) == child) return true;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

}  // namespace vorlane::test
