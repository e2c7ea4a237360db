// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the real server for the board's tests.
#include "board/server/board_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vorlane::test {

// Runs a child server process for a test: fork and exec with its standard output on a pipe and its
// standard error in a log file, then a wait for the line that gives its port. The port stays 0
// unless that line arrives, and pid_ is positive only while there is a child to signal and reap,
// so stopping twice does nothing the second time.
std::filesystem::path boardScratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorlane-board-test-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

BoardProcess::BoardProcess(const std::filesystem::path& dir, const std::vector<std::string>& args)
    : logPath_(dir / ("board-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                      ".log")) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> words = {VORLANE_BOARD_EXE, "--listen", "127.0.0.1:0"};
    words.insert(words.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(out[1], 1);
        const int err = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early shows as end of file instead of
    // using up the 30 s.
    close(out[1]);
    // Its first line says where it listens, once it takes requests.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
}

BoardProcess::~BoardProcess() {
    kill();
}

void BoardProcess::kill() {
    // A pid of -1 passed to ::kill would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting reaps the child, so it is gone before a caller starts another on the same database.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int BoardProcess::terminate() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG returns 0 while the child still runs, which keeps the deadline in force.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill();
    return -1;
}

std::string BoardProcess::log() const {
    std::ifstream in(logPath_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vorlane::test
