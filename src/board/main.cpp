// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-board: the server that ranks only what it has played again. Reads its command line, opens the
// storage, listens, and on SIGTERM or SIGINT stops taking requests, finishes the runs in hand and exits 0.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "board/server.hpp"
#include "board/storage.hpp"
#include "replay/recording.hpp"

namespace {

using vorlane::board::ServerConfig;

const char* usage =
    "usage: vorlane-board [options]\n"
    "\n"
    "  --listen HOST:PORT         the address to take requests on (default 127.0.0.1:8080; port 0: a free "
    "one)\n"
    "  --database URL             sqlite:PATH or postgresql://... (default: sqlite: board.sqlite in\n"
    "                             $XDG_DATA_HOME/vorlane-board/)\n"
    "  --read-database URL        where the board and the runs are read from (a replica; default: "
    "--database)\n"
    "  --workers N                threads that play runs again (default: one a core; 0: none here)\n"
    "  --queue-limit N            runs waiting beyond which a submission is refused with 503 (default "
    "10000)\n"
    "  --submit-rate N            submissions a minute from one address (default 30, 10 at once, or a\n"
    "                             second's worth when that is more)\n"
    "  --request-rate N           requests a minute from one address (default 1200, 200 at once, or a\n"
    "                             second's worth when that is more)\n"
    "  --max-passes N             main-loop passes a run may take when played again (default 2000000)\n"
    "  --allow-origin ORIGIN      the game page's origin (https://example.org), allowed to call the API\n"
    "  --game-page URL            the game's page: each entry of the board links to it watching the run\n"
    "  --public-url URL           the board's address as players reach it, for those links\n"
    "  --client-timeout SECONDS   a client silent this long is cut off; a request head must be whole "
    "within\n"
    "                             2 times it, a body within 6 times it (default 5)\n"
    "  --lease SECONDS            how long a worker holds a run before another may take it (default 60)\n"
    "  --trust-forwarded-for      behind a reverse proxy: the client's address is X-Forwarded-For's last\n"
    "  --help, --version\n";

// How many requests an address may make at once under a rate of `perMinute`: `usual` (or the whole rate when
// it is less), and never less than a second's worth, so that a rate raised for a busy site or a benchmark is
// not cut back to the usual burst.
double burstFor(double perMinute, double usual) {
    return std::max({1.0, std::min(usual, perMinute), perMinute / 60});
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "vorlane-board: %s (try --help)\n", what.c_str());
    return 2;
}

bool whole(const std::string& text, long long low, long long high, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty() && out >= low && out <= high;
}

// The allocator's settings for a server of many threads, each left as the environment's MALLOC_*_ sets it.
// By default every thread gets an arena of its own (up to 8 a core) and gives its free memory back to the
// system (madvise) as soon as 128 KiB lie free at an arena's top: a worker playing a run after another
// frees and takes back the same memory each time, and the kernel's page faults and its interrupts to the
// other cores cost more than the play. A few arenas, kept while 4 MiB lie free in each, and blocks of up
// to 4 MiB (a recording's body, the board's page) taken from them rather than mapped afresh, bound memory
// and keep the workers out of the kernel.
void tuneAllocator() {
    constexpr int keptFree = 4 << 20;
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 8);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, keptFree);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, keptFree);
}

}  // namespace

int main(int argc, char** argv) {
    tuneAllocator();
    ServerConfig config;
    config.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));  // a core count
    std::string database, readDatabase;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i], value;
        const auto eq = word.find('=');
        const bool inlined = word.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlined) {
            value = word.substr(eq + 1);
            word.resize(eq);
        }
        auto take = [&]() {
            if (!inlined) {
                if (i + 1 >= args.size()) return false;
                value = args[++i];
            }
            return !value.empty();
        };
        auto number = [&](long long low, long long high, long long& out) {
            if (!take()) return usageError(word + " needs a value"), false;
            if (!whole(value, low, high, out))
                return usageError(word + " takes a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high)),
                       false;
            return true;
        };
        long long n = 0;
        if (word == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (word == "--version") {
            std::printf("vorlane-board %s\n", VORLANE_VERSION);
            return 0;
        } else if (word == "--listen") {
            if (!take()) return usageError("--listen needs HOST:PORT");
            const auto colon = value.rfind(':');
            long long port = 0;
            if (colon == std::string::npos || colon == 0 || !whole(value.substr(colon + 1), 0, 65535, port))
                return usageError("--listen takes HOST:PORT, the port from 0 to 65535");
            config.host = value.substr(0, colon);
            if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']')
                config.host = config.host.substr(1, config.host.size() - 2);
            config.port = static_cast<int>(port);  // 0 to 65535, checked above
        } else if (word == "--database") {
            if (!take()) return usageError("--database needs a URL");
            database = value;
        } else if (word == "--read-database") {
            if (!take()) return usageError("--read-database needs a URL");
            readDatabase = value;
        } else if (word == "--workers") {
            if (!number(0, 1024, n)) return 2;
            config.workers = static_cast<int>(n);  // at most 1024
        } else if (word == "--queue-limit") {
            if (!number(0, 100'000'000, n)) return 2;
            config.queueLimit = n;
        } else if (word == "--submit-rate") {
            if (!number(1, 1'000'000, n)) return 2;
            config.submitsPerMinute = static_cast<double>(n);  // at most 10^6: exact in a double
            config.submitBurst = burstFor(config.submitsPerMinute, 10);
        } else if (word == "--request-rate") {
            if (!number(1, 100'000'000, n)) return 2;
            config.requestsPerMinute = static_cast<double>(n);  // at most 10^8: exact in a double
            config.requestBurst = burstFor(config.requestsPerMinute, 200);
        } else if (word == "--max-passes") {
            if (!number(1, 1LL << 40, n)) return 2;
            config.maxPasses = static_cast<std::uint64_t>(n);  // at least 1
        } else if (word == "--allow-origin") {
            if (!take()) return usageError("--allow-origin needs an origin");
            config.allowOrigin = value;
        } else if (word == "--game-page") {
            if (!take()) return usageError("--game-page needs a URL");
            config.gamePage = value;
        } else if (word == "--public-url") {
            if (!take()) return usageError("--public-url needs a URL");
            config.publicUrl = value;
            while (!config.publicUrl.empty() && config.publicUrl.back() == '/') config.publicUrl.pop_back();
        } else if (word == "--client-timeout") {
            if (!number(1, 3600, n)) return 2;
            // At most 3600 s, so six times it is far inside an int.
            config.readTimeoutSeconds = static_cast<int>(n);
            config.bodyTimeoutSeconds = static_cast<int>(6 * n);
            config.headTimeoutSeconds = static_cast<int>(2 * n);
        } else if (word == "--lease") {
            if (!number(1, 86400, n)) return 2;
            config.lease = std::chrono::seconds(n);
        } else if (word == "--trust-forwarded-for") {
            config.trustForwardedFor = true;
        } else {
            return usageError("unknown option " + word);
        }
    }
    if (database.empty()) database = vorlane::board::defaultStorageUrl();

    // Signals are taken by one thread of their own, never in the middle of another's work; a client gone
    // while its answer is written is no reason to end.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<vorlane::board::Storage> storage;
    try {
        storage = vorlane::board::openStorage(database, readDatabase);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlane-board: %s\n", e.what());
        return 1;
    }
    char host[256] = "host";
    gethostname(host, sizeof host - 1);
    config.workerPrefix = std::string(host) + ":" + std::to_string(getpid());

    vorlane::board::BoardServer server(config, *storage);
    const int port = server.bind();
    if (port < 0) {
        std::fprintf(stderr, "vorlane-board: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    std::thread watcher([&] {
        int got = 0;
        sigwait(&signals, &got);
        server.stop();
    });
    const bool v6 = config.host.find(':') != std::string::npos;
    std::printf("listening on http://%s%s%s:%d/\n", v6 ? "[" : "", config.host.c_str(), v6 ? "]" : "", port);
    std::fflush(stdout);
    server.serve();
    // The server ended by itself (its socket failed): the watcher is woken as a signal would wake it. Every
    // thread blocks SIGTERM, so the process's own SIGTERM goes to the one thread waiting for it.
    kill(getpid(), SIGTERM);
    watcher.join();
    return 0;
}
