// SPDX-License-Identifier: GPL-3.0-or-later
// The board's server: the HTTP API and page, and the workers that play submitted runs again and answer them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/connections.hpp"
#include "board/limits.hpp"
#include "board/metrics.hpp"
#include "board/storage.hpp"

namespace httplib {
class Server;
}

namespace vorlane::board {

struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: a free port
    int workers = 1;
    std::size_t maxBodyBytes = 1 << 20;
    std::int64_t queueLimit = 10'000;  // runs waiting beyond this: 503
    double submitsPerMinute = 30, submitBurst = 10;
    double requestsPerMinute = 1200, requestBurst = 200;
    int readTimeoutSeconds = 5;   // a client silent this long is cut off
    int bodyTimeoutSeconds = 30;  // a body not all there by then is cut off
    int headTimeoutSeconds = 10;  // a request head not whole by then (however it trickles) is cut off
    std::uint64_t maxPasses = 2'000'000;
    std::chrono::seconds lease{60};
    std::string allowOrigin;  // the page's origin, allowed by CORS
    std::string gamePage;     // the game's page: each entry of the board links to it watching the run
    std::string publicUrl;    // the board's address as players reach it (default: the address it listens on)
    bool trustForwardedFor = false;  // behind a reverse proxy: the client's address is X-Forwarded-For's last
    std::string workerPrefix;        // names this process's workers in the queue's leases
};

class BoardServer {
  public:
    BoardServer(ServerConfig config, Storage& storage);
    ~BoardServer();

    // Binds the address; the port bound (the free one for port 0), or -1 when it cannot.
    int bind();
    // Starts the workers and takes requests until stop(); then lets the workers finish the runs they hold.
    void serve();
    // From any thread (a signal's): stops taking requests and work.
    void stop();

  private:
    void routes();
    void work(int index);
    std::string clientAddress(const void* request) const;

    ServerConfig config_;
    Storage& storage_;
    std::unique_ptr<httplib::Server> http_;
    RateLimiter submits_, requests_;
    Metrics metrics_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> busy_{0};
    int listening_ = -1;  // the listening socket, once made
    std::mutex wake_;
    std::condition_variable woken_;
    ConnectionWatch watch_;
};

// "sha256 hex digest" of bytes.
std::string sha256Hex(std::string_view bytes);
// A name a player may take: 1 to 32 characters of UTF-8 text, no control characters, no space at either end.
bool validName(std::string_view name);
// The page's HTML text for a name or any text: & < > " ' as entities.
std::string htmlEscape(std::string_view text);

}  // namespace vorlane::board
