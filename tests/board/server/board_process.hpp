// SPDX-License-Identifier: GPL-3.0-or-later
// The real vorlane-board started by a test on 127.0.0.1 (a free port), spoken to over HTTP, and stopped by
// it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorlane::test {

class BoardProcess {
  public:
    // Starts `vorlane-board --listen 127.0.0.1:0 ARGS...` in `dir` and waits for its "listening on" line.
    BoardProcess(const std::filesystem::path& dir, const std::vector<std::string>& args);
    // SIGKILL when still running.
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // SIGTERM, then the exit status (-1 when it did not exit within 20 s, or ended by a signal).
    int terminate();
    void kill();
    // What it wrote on standard error (its log lines) so far.
    std::string log() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path logPath_;
};

// A fresh scratch folder for one test.
std::filesystem::path boardScratch(const std::string& name);

}  // namespace vorlane::test
