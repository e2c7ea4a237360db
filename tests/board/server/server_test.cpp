// SPDX-License-Identifier: GPL-3.0-or-later
// The board end to end: the real vorlane-board on 127.0.0.1, real recordings submitted over HTTP, the answers
// and the board read back as a player's client and a person's browser would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "board/server/board_process.hpp"
#include "board/server/board_store.hpp"
#include "replay/recording.hpp"

namespace vorlane::test {
namespace {

using json = nlohmann::json;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real recording of a replay, made by the game itself: `vorlane --headless --replay IN --record OUT`, with
// its header, its table and a result line for each game.
std::string recordingOfText(const std::string& replay) {
    static int made = 0;
    const auto out = std::filesystem::temp_directory_path() /
                     ("vorlane-board-recording-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    std::ofstream(out.string() + ".in") << replay;
    const std::string command = std::string(VORLANE_EXE) + " --headless --replay '" + out.string() +
                                ".in' --record '" + out.string() + "' --scores '" + out.string() +
                                ".hs' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string text = readFile(out);
    for (const char* end : {"", ".in", ".hs"}) std::filesystem::remove(out.string() + end);
    EXPECT_NE(text.find("# result game=1 "), std::string::npos) << "no recording made of:\n" << replay;
    return text;
}

// The same of a replay kept with the sources.
std::string recordingOf(const std::string& source) {
    return recordingOfText(readFile(std::filesystem::path(VORLANE_SOURCE_DIR) / source));
}

const std::string tokenA = "tokenAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string tokenB = "tokenBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

struct Answer {
    int status = 0;
    json body;
    httplib::Headers headers;
};

Answer ask(httplib::Result r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.headers = r->headers;
    a.body = json::parse(r->body, nullptr, false);
    return a;
}

Answer submit(const BoardProcess& board, const std::string& name, const std::string& token,
              const std::string& recording) {
    httplib::Client c(board.url());
    return ask(c.Post(("/api/runs?name=" + httplib::detail::encode_query_param(name)).c_str(),
                      {{"Authorization", "Bearer " + token}}, recording, "text/plain"));
}

Answer get(const BoardProcess& board, const std::string& path) {
    httplib::Client c(board.url());
    return ask(c.Get(path.c_str()));
}

// The run's answer once the server has played it (or its last state after 20 s).
json answerOf(const BoardProcess& board, std::int64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    json run;
    do {
        run = get(board, "/api/runs/" + std::to_string(id)).body;
        if (run.is_object() && run.value("status", "") != "queued") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return run;
}

// A test of the server's face, on an SQLite file.
class BoardHttp : public ::testing::Test {
  protected:
    virtual std::string form() const { return "sqlite"; }
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = boardScratch(name);
        store = std::make_unique<BoardStore>(form(), dir);
        if (!store->error().empty()) FAIL() << "no database for the test: " << store->error();
        if (!store->available())
            GTEST_SKIP() << "no PostgreSQL: set VORLANE_TEST_POSTGRES=postgresql://... to run these cases "
                            "(scripts/with-postgres.sh starts one)";
    }
    void TearDown() override {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    std::vector<std::string> database() const { return {"--database", store->url()}; }
    std::vector<std::string> with(std::vector<std::string> more) const {
        auto args = database();
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::filesystem::path dir;
    std::unique_ptr<BoardStore> store;
};

// A test of what the server keeps and reads back (runs, names, the queue, the board, a restart), once on
// each store.
class Board : public BoardHttp, public ::testing::WithParamInterface<std::string> {
  protected:
    std::string form() const override { return GetParam(); }
};

TEST_P(Board, AcceptsRealRecordingsAndRanksTheirGames) {
    BoardProcess board(dir, with({"--workers", "2"}));
    ASSERT_TRUE(board.started()) << board.log();
    // Recordings made by the window and by the page on keyboard control, in which the man walks and takes a
    // key, as they were kept; and recordings the headless runner made of replays kept with the sources.
    const struct {
        const char* source;
        bool kept;
        const char* name;
    } runs[] = {
        {"tests/verify/window_keyboard.replay", true, "ann"},
        {"tests/verify/page_keyboard.replay", true, "bo"},
        {"tests/cli/golden/game_over.replay", false, "cy"},
        {"web/stick.replay", false, "di"},
    };
    for (const auto& r : runs) {
        const std::string recording =
            r.kept ? readFile(std::filesystem::path(VORLANE_SOURCE_DIR) / r.source) : recordingOf(r.source);
        const Answer posted = submit(board, r.name, tokenA + r.name, recording);
        ASSERT_EQ(posted.status, 202) << r.source << ": " << posted.body.dump();
        const std::int64_t id = posted.body["id"];
        const json run = answerOf(board, id);
        EXPECT_EQ(run["status"], "accepted") << r.source << ": " << run.dump();
        const std::vector<GameResult> claims = resultsFromComments(recording);
        ASSERT_EQ(run["games"].size(), claims.size()) << run.dump();
        for (std::size_t g = 0; g < claims.size(); ++g) {
            EXPECT_EQ(run["games"][g]["score"], claims[g].score) << r.source;
            EXPECT_EQ(run["games"][g]["level"], claims[g].level) << r.source;
            EXPECT_EQ(run["games"][g]["end"], claims[g].end) << r.source;
        }
        // The exact bytes come back, for anyone to watch or check again.
        httplib::Client c(board.url());
        const auto back = c.Get(("/api/runs/" + std::to_string(id) + "/recording").c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->body, recording) << r.source;
    }
    // Best first, ties to the earlier run: the two runs of 250 points, then the two of none.
    const json entries = get(board, "/api/board").body["entries"];
    ASSERT_EQ(entries.size(), std::size(runs)) << entries.dump();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]["rank"], i + 1);
        EXPECT_EQ(entries[i]["name"], runs[i].name);
        EXPECT_EQ(entries[i]["score"], i < 2 ? 250 : 0) << entries.dump();
    }

    // A practice run is played and accepted, and never ranked.
    std::string practice = readFile(std::filesystem::path(VORLANE_SOURCE_DIR) / "web/stick.replay");
    practice.insert(practice.find("p80 "), "p50 practice\n");
    const Answer posted = submit(board, "eve", tokenA, recordingOfText(practice));
    ASSERT_EQ(posted.status, 202) << posted.body.dump();
    const json run = answerOf(board, posted.body["id"]);
    EXPECT_EQ(run["status"], "accepted") << run.dump();
    EXPECT_EQ(run["games"][0]["practice"], true) << run.dump();
    EXPECT_EQ(get(board, "/api/board").body["entries"], entries);
    EXPECT_EQ(board.terminate(), 0);
}

TEST_P(Board, RejectsARecordingWhoseClaimIsEditedOrThatIsNoRecording) {
    BoardProcess board(dir, database());
    ASSERT_TRUE(board.started()) << board.log();
    // The window's recording of 250 points, its claim made 2,500.
    std::string edited =
        readFile(std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/verify/window_keyboard.replay");
    const auto at = edited.find("score=250 ", edited.find("# result game=1 "));
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 10, "score=2500 ");
    const struct {
        const char* what;
        std::string recording;
        const char* reason;
    } cases[] = {
        {"one claim edited", edited, "differs from its claim"},
        {"a game claimed that was never played",
         recordingOf("web/stick.replay") +
             "# result game=2 pass=10 ms=300 score=90000 level=5 rooms=4 end=over rank=1 practice=no\n",
         "never played"},
        {"no recording at all", "this is not a recording\n", "no recording"},
    };
    for (const auto& c : cases) {
        const Answer posted = submit(board, "dee", tokenA, c.recording);
        ASSERT_EQ(posted.status, 202) << c.what << ": " << posted.body.dump();
        const json run = answerOf(board, posted.body["id"]);
        EXPECT_EQ(run["status"], "rejected") << c.what;
        EXPECT_NE(run["reason"].get<std::string>().find(c.reason), std::string::npos)
            << c.what << ": " << run["reason"];
    }
    EXPECT_TRUE(get(board, "/api/board").body["entries"].empty());
    EXPECT_EQ(board.terminate(), 0);
}

TEST_P(Board, ANameIsBoundToItsFirstTokenAndTheSameBytesAreOneRun) {
    BoardProcess board(dir, database());
    ASSERT_TRUE(board.started()) << board.log();
    const std::string recording = recordingOf("tests/cli/golden/game_over.replay");
    const Answer first = submit(board, "eve", tokenA, recording);
    ASSERT_EQ(first.status, 202) << first.body.dump();
    answerOf(board, first.body["id"]);

    // Another player's token under the bound name is refused, whatever it sends.
    const Answer stolen = submit(board, "eve", tokenB, recording + "# another run\n");
    EXPECT_EQ(stolen.status, 403) << stolen.body.dump();

    // The same bytes again, by the same player or another: the same run, answered at once.
    for (const auto& [name, token] : {std::pair{"eve", tokenA}, std::pair{"fay", tokenB}}) {
        const Answer again = submit(board, name, token, recording);
        EXPECT_EQ(again.status, 200) << name << ": " << again.body.dump();
        EXPECT_EQ(again.body["id"], first.body["id"]) << name;
        EXPECT_EQ(again.body["status"], "accepted") << name;
    }
    // The owner's token still takes the name.
    const Answer second = submit(board, "eve", tokenA, recording + "# another run\n");
    EXPECT_EQ(second.status, 202) << second.body.dump();
    EXPECT_NE(second.body["id"], first.body["id"]);
    answerOf(board, second.body["id"]);
    EXPECT_EQ(get(board, "/api/board").body["entries"].size(), 1u);
    EXPECT_EQ(board.terminate(), 0);
}

// Writes raw bytes to the server and reads what comes back until it closes or `seconds` pass.
std::string rawExchange(int port, const std::string& bytes, int seconds) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        if (!bytes.empty()) (void)!write(s, bytes.data(), bytes.size());
        char buf[4096];
        for (ssize_t n; (n = read(s, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    }
    close(s);
    return got;
}

// Sends a request head to the server a byte every 200 ms, endlessly, until the server cuts the connection or
// `most` passes; how long it held.
std::chrono::steady_clock::duration trickledFor(int port, std::chrono::seconds most) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto began = std::chrono::steady_clock::now();
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string head = "GET /api/health HTTP/1.1\r\nHost: x\r\n";
        for (std::size_t i = 0; std::chrono::steady_clock::now() - began < most; ++i) {
            const char c = i < head.size() ? head[i] : 'x';
            if (send(s, &c, 1, MSG_NOSIGNAL) != 1) break;
            pollfd p{s, POLLIN, 0};
            // The server closing shows as the end of the connection (or its reset) while waiting.
            if (poll(&p, 1, 200) > 0) {
                char buf[256];
                if (recv(s, buf, sizeof buf, 0) <= 0) break;
            }
        }
    }
    close(s);
    return std::chrono::steady_clock::now() - began;
}

TEST_F(BoardHttp, RefusesHostileRequests) {
    BoardProcess board(dir, with({"--client-timeout", "1"}));
    ASSERT_TRUE(board.started()) << board.log();
    const std::string recording = recordingOf("tests/cli/golden/game_over.replay");

    // A body of 2 MiB is refused from its header alone: the answer comes though not a byte of it was sent.
    const auto began = std::chrono::steady_clock::now();
    const std::string refused =
        rawExchange(board.port(),
                    "POST /api/runs?name=gus HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + tokenA +
                        "\r\nContent-Length: 2097152\r\n\r\n",
                    5);
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused;
    // ... and the connection is closed with the answer, not held until the client's silence times out (1 s).
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(600));

    // A head trickled in a byte at a time, each well within the read timeout, is cut off when it is not
    // whole within twice the client timeout.
    EXPECT_LT(trickledFor(board.port(), std::chrono::seconds(8)), std::chrono::seconds(4));

    // A client that says nothing is cut off.
    const auto idle = std::chrono::steady_clock::now();
    EXPECT_EQ(rawExchange(board.port(), "", 10), "");
    EXPECT_LT(std::chrono::steady_clock::now() - idle, std::chrono::seconds(5));

    httplib::Client c(board.url());
    const struct {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"no token", "/api/runs?name=gus", {}, 401},
        {"a token too short to be random", "/api/runs?name=gus", {{"Authorization", "Bearer abc"}}, 401},
        {"no name", "/api/runs", {{"Authorization", "Bearer " + tokenA}}, 400},
        {"a name with a control character",
         "/api/runs?name=a%0Ab",
         {{"Authorization", "Bearer " + tokenA}},
         400},
        {"a name too long",
         "/api/runs?name=" + std::string(33, 'x'),
         {{"Authorization", "Bearer " + tokenA}},
         400},
    };
    for (const auto& k : cases) {
        const auto r = c.Post(k.path.c_str(), k.headers, recording, "text/plain");
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
    }
    for (const auto& [path, status] :
         {std::pair{"/api/runs/99", 404}, std::pair{"/api/runs/99/recording", 404},
          std::pair{"/api/board?limit=0", 400}, std::pair{"/api/board?level=x", 400},
          std::pair{"/api/board?limit=99999999999999999999", 400}})
        EXPECT_EQ(get(board, path).status, status) << path;
    // Nothing of it was stored, and the token never reached the log.
    EXPECT_EQ(get(board, "/api/health").body["queue"], 0);
    EXPECT_EQ(board.log().find("tokenA"), std::string::npos);
    EXPECT_EQ(board.terminate(), 0);
}

TEST_P(Board, LimitsEachAddressAndTheQueue) {
    // No workers here, so the runs stay queued.
    BoardProcess board(dir, with({"--workers", "0", "--queue-limit", "2", "--submit-rate", "3"}));
    ASSERT_TRUE(board.started()) << board.log();
    const std::string recording = recordingOf("tests/cli/golden/game_over.replay");
    std::vector<int> statuses;
    std::vector<std::string> retries;
    for (int i = 0; i < 4; ++i) {
        const Answer a = submit(board, "hal", tokenA, recording + "# run " + std::to_string(i) + "\n");
        statuses.push_back(a.status);
        retries.push_back(httplib::detail::get_header_value(a.headers, "Retry-After", 0, ""));
    }
    // Two queued, the third finds the queue full, the fourth is one more than the address may send.
    EXPECT_EQ(statuses, (std::vector<int>{202, 202, 503, 429}));
    EXPECT_NE(retries[2], "");
    EXPECT_NE(retries[3], "");
    EXPECT_EQ(board.terminate(), 0);
}

TEST_P(Board, ThePageShowsNamesAsTextAndLinksToWatchingTheRun) {
    BoardProcess board(dir, with({"--game-page", "https://play.example/vorlane.html", "--public-url",
                                  "https://board.example"}));
    ASSERT_TRUE(board.started()) << board.log();
    const std::string name = "<b onmouseover=\"x()\">&amp;</b>";
    const Answer posted = submit(board, name, tokenA, recordingOf("tests/cli/golden/game_over.replay"));
    ASSERT_EQ(posted.status, 202) << posted.body.dump();
    const std::int64_t id = posted.body["id"];
    answerOf(board, id);
    httplib::Client c(board.url());
    const auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("&lt;b onmouseover=&quot;x()&quot;&gt;&amp;amp;&lt;/b&gt;"), std::string::npos)
        << page->body;
    EXPECT_EQ(page->body.find("<b "), std::string::npos);
    EXPECT_NE(
        page->body.find("href=\"https://play.example/vorlane.html?replay=https%3A%2F%2Fboard.example%2Fapi%"
                        "2Fruns%2F" +
                        std::to_string(id) + "%2Frecording&amp;board=https%3A%2F%2Fboard.example\""),
        std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find("hand-written inputs"), std::string::npos);
    EXPECT_EQ(get(board, "/api/board").body["entries"][0]["name"], name);
    EXPECT_EQ(board.terminate(), 0);
}

TEST_P(Board, KeepsEveryAcceptedRunAndTheBoardWhenKilled) {
    const char* sources[] = {"tests/cli/golden/game_over.replay", "web/stick.replay", "web/walk.replay"};
    json before;
    std::vector<std::int64_t> ids;
    {
        BoardProcess board(dir, database());
        ASSERT_TRUE(board.started()) << board.log();
        int n = 0;
        for (const char* s : sources) {
            const Answer a = submit(board, "ida" + std::to_string(n++), tokenA, recordingOf(s));
            ASSERT_EQ(a.status, 202) << a.body.dump();
            ids.push_back(a.body["id"]);
            EXPECT_EQ(answerOf(board, ids.back())["status"], "accepted") << s;
        }
        before = get(board, "/api/board").body;
        board.kill();
    }
    BoardProcess again(dir, database());
    ASSERT_TRUE(again.started()) << again.log();
    EXPECT_EQ(get(again, "/api/board").body, before);
    for (std::int64_t id : ids)
        EXPECT_EQ(get(again, "/api/runs/" + std::to_string(id)).body["status"], "accepted");
    EXPECT_EQ(again.terminate(), 0);
}

TEST_P(Board, FinishesTheRunInHandWhenTerminated) {
    // A run of 800 games in which nobody moves: long enough to play that SIGTERM comes in the middle of it.
    std::string many = "0 control keyboard\n100 key Enter\n";
    const int games = 800;
    for (int k = 0; k < games; ++k)
        many +=
            std::to_string(1000 + k * 290000) + " key p\n" + std::to_string(1100 + k * 290000) + " key 1\n";
    std::int64_t id = 0;
    {
        BoardProcess board(dir, with({"--workers", "1", "--max-passes", "100000000"}));
        ASSERT_TRUE(board.started()) << board.log();
        const Answer posted = submit(board, "kit", tokenA, many);
        ASSERT_EQ(posted.status, 202) << posted.body.dump();
        id = posted.body["id"];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (get(board, "/api/health").body["workersBusy"] != 1 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(get(board, "/api/runs/" + std::to_string(id)).body["status"], "queued");
        EXPECT_EQ(board.terminate(), 0);
    }
    // Started again without workers, nothing could answer the run now: it was answered before the exit.
    BoardProcess again(dir, with({"--workers", "0"}));
    ASSERT_TRUE(again.started()) << again.log();
    const json run = get(again, "/api/runs/" + std::to_string(id)).body;
    EXPECT_EQ(run["status"], "accepted") << run.dump().substr(0, 300);
    EXPECT_EQ(run["games"].size(), static_cast<std::size_t>(games));
    EXPECT_EQ(again.terminate(), 0);
}

TEST_P(Board, SaysHowItIsAndLogsEachRequestOnALine) {
    BoardProcess board(dir, with({"--allow-origin", "https://play.example"}));
    ASSERT_TRUE(board.started()) << board.log();
    const Answer posted = submit(board, "jo", tokenA, recordingOf("web/stick.replay"));
    answerOf(board, posted.body["id"]);
    const Answer health = get(board, "/api/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["database"], true);
    EXPECT_EQ(health.body["queue"], 0);
    EXPECT_TRUE(health.body.contains("workersBusy"));

    httplib::Client c(board.url());
    const auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    for (const char* line : {"vorlane_board_requests_total{method=\"POST\",status=\"202\"} 1",
                             "vorlane_board_runs_total{outcome=\"accepted\"} 1",
                             "vorlane_board_queue_length 0", "vorlane_board_verification_seconds_count 1"})
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << " in\n" << metrics->body;

    // The page's origin may call the API from the browser.
    const auto preflight = c.Options("/api/runs");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
              std::string::npos);

    EXPECT_EQ(board.terminate(), 0);
    std::istringstream log(board.log());
    int lines = 0;
    for (std::string line; std::getline(log, line);) {
        const json entry = json::parse(line, nullptr, false);
        if (!entry.is_object() || !entry.contains("path")) continue;
        ++lines;
        for (const char* key : {"time", "method", "path", "status", "ms"})
            EXPECT_TRUE(entry.contains(key)) << line;
        EXPECT_EQ(line.find("token"), std::string::npos) << line;
    }
    EXPECT_GE(lines, 4) << board.log();
}

std::string storeName(const ::testing::TestParamInfo<std::string>& form) {
    return form.param;
}
// The PostgreSQL cases run where a server is named (CI's PostgreSQL step picks them by their name).
INSTANTIATE_TEST_SUITE_P(Stores, Board, ::testing::Values("sqlite", "postgresql"), storeName);

}  // namespace
}  // namespace vorlane::test
