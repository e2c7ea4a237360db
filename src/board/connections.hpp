// SPDX-License-Identifier: GPL-3.0-or-later
// The watch over the server's open connections: a request head must be whole within a time limit, however
// slowly its bytes trickle in, and a connection whose answer refused it is closed once answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vorlane::board {

class ConnectionWatch {
  public:
    explicit ConnectionWatch(std::chrono::milliseconds headLimit) : headLimit_(headLimit) {}
    ~ConnectionWatch() { stop(); }
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Starts watching the connections accepted on `listening`.
    void start(int listening);
    void stop();

    // A request's head from this client was read whole: its connection is in a request.
    void headRead(const std::string& address, int port);
    // Its answer was given: the connection waits for its next head, or is closed at once when `close`.
    void answered(const std::string& address, int port, bool close);

  private:
    using Peer = std::pair<std::string, int>;
    struct State {
        std::chrono::steady_clock::time_point since;  // when it began waiting for a head
        bool inRequest = false;
    };
    void watch();

    std::chrono::milliseconds headLimit_;
    int listening_ = -1;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<Peer, State> peers_;
    std::thread thread_;
};

}  // namespace vorlane::board
