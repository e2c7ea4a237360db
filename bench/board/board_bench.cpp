// SPDX-License-Identifier: GPL-3.0-or-later
// The board's figures, measured through the whole server (not a test):
//   vorlane_board_bench throughput [RUNS] [WORKERS] [whole]
//                                                     runs played again a second, submitted over HTTP by
//                                                     16 clients to a real vorlane-board with WORKERS
//                                                     workers; `whole`: every run a whole game, played to
//                                                     game over
//   vorlane_board_bench board [RUNS] [REQUESTS]       the time of GET /api/board with RUNS accepted runs
//   stored
// Recordings are made by the game itself (--headless --replay ... --record) from varied routes.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/server.hpp"
#include "board/storage.hpp"
#include "verify/verify.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A file that cannot be opened yields an empty string, so a recording that was not written enters
// the list as empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `count` recordings of different routes: the replays kept with the sources (whole games among them), and
// routes through the first rooms with keys at random passes, at a random level.
std::vector<std::string> makeRecordings(const fs::path& dir, int count, bool whole = false) {
    std::vector<fs::path> kept;
    for (const char* folder : {"tests/cli/golden", "web"})
        for (const auto& e : fs::directory_iterator(fs::path(VORLANE_SOURCE_DIR) / folder))
            if (e.path().extension() == ".replay") kept.push_back(e.path());
    // Directory iteration has no fixed order; sorting gives each kept replay the same route number
    // on every run.
    std::sort(kept.begin(), kept.end());
    // The fixed seed makes every run of the bench draw the same levels, keys and passes.
    std::mt19937 random(12345);
    const char* keys[] = {"Right", "Left", "Up", "Down", "Space", "End", "PgDn"};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::ostringstream replay;
        replay << "0 control keyboard\n100 key Enter\n300 key p\n400 key " << 1 + random() % 5 << "\n";
        // Each step adds 2 to 61, so the pass stamps strictly rise. With the most events, 119, the
        // last stamp is at most 20 + 118 * 61 = 7218.
        long pass = 20;
        // A whole game: a few moves, then the man stands until every man is lost.
        const int events = whole ? 1 + static_cast<int>(random() % 3) : 20 + static_cast<int>(random() % 100);
        for (int e = 0; e < events; ++e) {
            replay << "p" << pass << " key " << keys[random() % std::size(keys)] << "\n";
            pass += 2 + static_cast<long>(random() % 60);
        }
        // A key long after: the run goes on to it, so the game ends as it would.
        if (whole) replay << "400000 key v\n";
        fs::path in = dir / ("route" + std::to_string(i) + ".replay");
        const fs::path rec = dir / ("route" + std::to_string(i) + ".rec");
        // The temporary stream closes at the end of this statement, so the whole replay is on disk
        // before the game is started to read it.
        std::ofstream(in) << replay.str();
        // The kept replay takes the place of the route just written. The random draws for that
        // route are already spent, so later routes do not change with the number of kept files.
        if (!whole && static_cast<std::size_t>(i) < kept.size()) in = kept[static_cast<std::size_t>(i)];
        const std::string command = std::string(VORLANE_EXE) + " --headless --replay '" + in.string() +
                                    "' --record '" + rec.string() + "' --scores '" + (dir / "HS").string() +
                                    "' >/dev/null 2>&1";
        // A failed recording is reported but still gets its entry below: callers index the result
        // by route number and rely on it holding `count` items.
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot record %s\n", in.c_str());
        out.push_back(readFile(rec));
    }
    return out;
}

// A board server running as a child process for the lifetime of the object. The constructor blocks
// until the child prints its first line or closes its output; an empty url afterwards means that
// it did not start, and callers must check for that. The destructor stops the child on every way
// out, early returns included.
struct Server {
    pid_t pid = -1;
    std::string url;
    Server(const fs::path& dir, const std::vector<std::string>& extra) {
        int out[2];
        if (pipe(out) != 0) return;
        // Port 0 lets the system pick a free port, so the real address is known only from the line
        // the server prints.
        std::vector<std::string> words = {VORLANE_BOARD_EXE,
                                          "--listen",
                                          "127.0.0.1:0",
                                          "--database",
                                          "sqlite:" + (dir / "board.sqlite").string(),
                                          "--submit-rate",
                                          "1000000",
                                          "--request-rate",
                                          "1000000",
                                          "--queue-limit",
                                          "100000000"};
        words.insert(words.end(), extra.begin(), extra.end());
        pid = fork();
        if (pid == 0) {
            // The child's standard output becomes the pipe, which carries the address back to the
            // parent.
            dup2(out[1], 1);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
            // These pointers refer into the strings of `words`, which must stay unchanged until
            // execv; the list must end with a null pointer.
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, and the pipe then closes with nothing written, which leaves
            // url empty.
            _exit(127);
        }
        // The parent must give up its own write end: while it is open, the read below would not
        // see end of file from a child that died before printing. After a failed fork this close
        // ends the read at once too.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string prefix = "listening on ";
        // Takes what follows the 13-character prefix, less the last character of the line:
        // "listening on X/" gives X. With nothing after the prefix the length wraps to a huge
        // value, which substr clips to an empty string.
        if (line.rfind(prefix, 0) == 0) url = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    }
    ~Server() {
        if (pid > 0) {
            // The child's pid stays reserved until waitpid collects it, so the signal cannot reach
            // an unrelated process even if the server has already ended.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Times the verifier alone first, then the same routes through the server, so the two figures can
// be set side by side. `runs` and `workers` must be at least 1, since both are divisors. Returns 1
// if the server did not start or a run was refused.
int throughput(int runs, int workers, bool whole) {
    // The process id keeps two benches running at once out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("vorlane-board-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // At most 100 routes are recorded and the runs cycle through them: with 100 routes, run 250 is
    // route 50 plus the line "# copy 250".
    const int routes = std::min(runs, 100);
    const auto made = makeRecordings(dir, routes, whole);
    // Distinct bytes for every run: a route's recording with a comment line of its own.
    std::vector<std::string> recordings;
    for (int i = 0; i < runs; ++i)
        recordings.push_back(made[i % routes] + "# copy " + std::to_string(i) + "\n");

    // The same recordings checked in this process on one thread: the verifier's own speed.
    auto began = Clock::now();
    std::uint64_t passes = 0;
    for (int i = 0; i < routes; ++i) {
        const auto check = vorlane::checkRecording("r", made[i], vorlane::VerifyLimits{});
        for (const auto& g : check.games) passes += static_cast<std::uint64_t>(g.result.pass);
    }
    // The average time per route, taken before the server starts so that the two do not compete
    // for the processor.
    const double alone = secondsSince(began) / routes;

    Server server(dir, {"--workers", std::to_string(workers)});
    if (server.url.empty()) return std::fprintf(stderr, "the server did not start\n"), 1;
    // `next` hands out run numbers: the atomic increment gives each one to exactly one client, and
    // a client stops at the first number not below `runs`.
    std::atomic<int> next{0}, refused{0};
    began = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c)
        clients.emplace_back([&] {
            httplib::Client client(server.url);
            for (int i; (i = next++) < runs;) {
                const auto r = client.Post(
                    ("/api/runs?name=player" + std::to_string(i % 200)).c_str(),
                    {{"Authorization", "Bearer benchtoken" + std::string(24, 'x') + std::to_string(i % 200)}},
                    recordings[static_cast<std::size_t>(i)], "text/plain");
                // 202 says only that the run was taken in, not that it has been checked, hence the
                // wait on the queue further down. An empty result means that no HTTP answer came,
                // so the transport error is printed instead of a status.
                if (!r || r->status != 202) {
                    ++refused;
                    std::fprintf(stderr, "  run %d refused: %s\n", i,
                                 r ? (std::to_string(r->status) + " " + r->body).c_str()
                                   : httplib::to_string(r.error()).c_str());
                }
            }
        });
    for (auto& t : clients) t.join();
    const double sent = secondsSince(began);
    httplib::Client client(server.url);
    for (;;) {
        const auto r = client.Get("/api/health");
        // Polling begins after every client has finished, so an empty queue cannot be a mere lull
        // between submissions. The default of -1 keeps a reply with no "queue" field from counting
        // as done.
        if (r && nlohmann::json::parse(r->body, nullptr, false).value("queue", -1) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Measured from the same start as `sent`, so it covers submitting as well as checking; the
    // polling pause can add about 5 ms.
    const double all = secondsSince(began);
    std::printf(
        "throughput: %d runs (%d routes, %.0f passes a run on average), %d workers, 16 clients\n"
        "  one run checked alone, in process:  %.2f ms (%.0f runs a second on one core)\n"
        "  submitted in %.2f s, all answered in %.2f s: %.0f runs a second, %.0f a second a worker\n"
        "  refused: %d\n",
        runs, routes, static_cast<double>(passes) / routes, workers, alone * 1000, 1 / alone, sent, all,
        runs / all, runs / all / workers, refused.load());
    fs::remove_all(dir);
    return refused ? 1 : 0;
}

// Fills the database directly through the storage, with made-up results and no verification, then
// starts a server on the same file and times one client's requests, sent one after another.
// `requests` must be at least 1, or there is no time to pick a percentile from.
int boardRead(int runs, int requests) {
    using namespace vorlane::board;
    const fs::path dir = fs::temp_directory_path() / ("vorlane-board-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string recording = makeRecordings(dir, 1)[0];
    auto began = Clock::now();
    {
        // The storage handle lives only in this block, so it is gone before the server opens the
        // same database file.
        auto storage = openStorage("sqlite:" + (dir / "board.sqlite").string());
        std::mt19937 random(99);
        // About five runs a name: 100000 runs give 20000 names. The lower bound of 1 keeps `i %
        // names` from dividing by zero when there are fewer than five runs.
        const int names = std::max(1, runs / 5);
        std::vector<std::thread> fill;
        std::atomic<int> next{0};
        for (int t = 0; t < 4; ++t)
            fill.emplace_back([&, t] {
                const std::string worker = "bench/" + std::to_string(t);
                // Each thread has its own generator, because one shared between threads would need
                // a lock.
                std::mt19937 r(static_cast<unsigned>(t));
                for (int i; (i = next++) < runs;) {
                    const std::string bytes = recording + "# copy " + std::to_string(i) + "\n";
                    const auto name = "player" + std::to_string(i % names);
                    storage->submit(name, sha256Hex(name), bytes, sha256Hex(bytes));
                    // The run claimed may be one that another thread submitted, so the result
                    // below goes to claimed->id and not to run i.
                    auto claimed = storage->claimNext(worker, std::chrono::seconds(60));
                    if (!claimed) continue;
                    StoredGame g;
                    g.game = 1;
                    // Scores fall in 0 to 39999 and levels in 1 to 5, so the level=3 query below
                    // selects about a fifth of the runs.
                    g.score = static_cast<double>(r() % 40000);
                    g.level = 1 + static_cast<int>(r() % 5);
                    g.startLevel = g.level;
                    g.end = "over";
                    storage->finish(claimed->id, worker, RunStatus::Accepted, "", {g});
                }
            });
        for (auto& t : fill) t.join();
    }
    const double filled = secondsSince(began);
    Server server(dir, {"--workers", "1"});
    if (server.url.empty()) return std::fprintf(stderr, "the server did not start\n"), 1;
    httplib::Client client(server.url);
    std::printf("board: %d accepted runs stored (%.1f s to store them)\n", runs, filled);
    for (const char* path : {"/api/board", "/api/board?level=3", "/api/board?limit=1000", "/"}) {
        std::vector<double> ms;
        for (int i = 0; i < requests; ++i) {
            const auto t = Clock::now();
            const auto r = client.Get(path);
            // The time covers the whole round trip, body included, and is taken before the status
            // is looked at.
            ms.push_back(secondsSince(t) * 1000);
            if (!r || r->status != 200) return std::fprintf(stderr, "%s failed\n", path), 1;
        }
        std::sort(ms.begin(), ms.end());
        // The percentiles are picked by index from the sorted times: with 200 requests, p50 is
        // ms[100] and p99 is ms[198], the second slowest.
        std::printf("  GET %-22s p50 %.2f ms, p99 %.2f ms (%d requests)\n", path, ms[ms.size() / 2],
                    ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], requests);
    }
    fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    // atoi gives 0 for text that is not a number, and values below 1 fall back to the defaults:
    // "throughput 0 8" means 2000 runs with 8 workers. "whole" is looked for only in fourth place,
    // so both numbers must come before it.
    const int a = argc > 2 ? std::atoi(argv[2]) : 0, b = argc > 3 ? std::atoi(argv[3]) : 0;
    if (what == "throughput")
        return throughput(a > 0 ? a : 2000, b > 0 ? b : 4, argc > 4 && std::string(argv[4]) == "whole");
    if (what == "board") return boardRead(a > 0 ? a : 100'000, b > 0 ? b : 200);
    std::fputs("usage: vorlane_board_bench throughput [RUNS] [WORKERS] [whole] | board [RUNS] [REQUESTS]\n",
               stderr);
    // Status 2 marks wrong usage, apart from the 1 that a failed measurement returns.
    return 2;
}
