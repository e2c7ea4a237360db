// SPDX-License-Identifier: GPL-3.0-or-later
// The watch over the server's open connections. The HTTP library times each read of a head, not the whole
// head, and keeps a connection whose body it refused open until the next read times out; it shows no socket
// to the handlers. The watch finds each connection's socket among the process's own (those whose local port
// is the listening one, known by the peer's address and port) and shuts it down when its time is up.
#include "board/connections.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace vorlane::board {

namespace {

// The port and address of a socket's end, or port -1 when it is no TCP socket over IPv4 or IPv6.
std::pair<std::string, int> endOf(int fd, bool peer) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    auto* p = reinterpret_cast<sockaddr*>(&a);
    if ((peer ? getpeername(fd, p, &n) : getsockname(fd, p, &n)) != 0) return {"", -1};
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return {text, ntohs(v4->sin_port)};
    }
    if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return {text, ntohs(v6->sin6_port)};
    }
    return {"", -1};
}

// The process's connections accepted on the listening port, each with its peer.
std::vector<std::pair<int, std::pair<std::string, int>>> accepted(int listening) {
    std::vector<std::pair<int, std::pair<std::string, int>>> out;
    const int port = endOf(listening, false).second;
    if (port < 0) return out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // A descriptor's name is an int's digits: the casts below keep its value.
        if (end == e->d_name || *end || fd == listening || fd == dirfd(dir)) continue;
        if (endOf(static_cast<int>(fd), false).second != port) continue;
        auto peer = endOf(static_cast<int>(fd), true);
        if (peer.second >= 0) out.push_back({static_cast<int>(fd), std::move(peer)});
    }
    closedir(dir);
    return out;
}

}  // namespace

void ConnectionWatch::start(int listening) {
    listening_ = listening;
    if (listening_ >= 0 && !thread_.joinable()) thread_ = std::thread([this] { watch(); });
}

void ConnectionWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ConnectionWatch::headRead(const std::string& address, int port) {
    std::lock_guard lock(mutex_);
    peers_[{address, port}].inRequest = true;
}

void ConnectionWatch::answered(const std::string& address, int port, bool close) {
    {
        std::lock_guard lock(mutex_);
        State& s = peers_[{address, port}];
        s.inRequest = false;
        s.since = std::chrono::steady_clock::now();
    }
    if (!close || listening_ < 0) return;
    // Reading no more: the library's next read of the connection ends, and it closes it, at once.
    for (const auto& [fd, peer] : accepted(listening_))
        if (peer == Peer{address, port}) shutdown(fd, SHUT_RD);
}

void ConnectionWatch::watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
        lock.unlock();
        const auto open = accepted(listening_);
        lock.lock();
        const auto now = std::chrono::steady_clock::now();
        std::set<Peer> seen;
        for (const auto& [fd, peer] : open) {
            seen.insert(peer);
            auto [it, fresh] = peers_.try_emplace(peer, State{now, false});
            if (fresh || it->second.inRequest || now - it->second.since < headLimit_) continue;
            // Its head has not come whole in time: the connection is cut, its thread freed.
            if (endOf(fd, true) == peer) shutdown(fd, SHUT_RDWR);
            peers_.erase(it);
        }
        for (auto it = peers_.begin(); it != peers_.end();)
            it = seen.count(it->first) ? std::next(it) : peers_.erase(it);
    }
}

}  // namespace vorlane::board
