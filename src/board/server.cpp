// SPDX-License-Identifier: GPL-3.0-or-later
// The board's HTTP face and its workers. Everything a client sends is hostile: its size, its pace, its rate,
// its name and token are bounded and checked before anything is stored, and the page shows names as text.
#include "board/server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "board/check_run.hpp"

namespace vorlane::board {

using json = nlohmann::json;

namespace {

// When the request now being answered on this thread began, for its log line (unset for one the library
// refused before the board saw it).
thread_local std::optional<std::chrono::steady_clock::time_point> requestBegan;

const char* statusName(RunStatus s) {
    switch (s) {
        case RunStatus::Queued:
            return "queued";
        case RunStatus::Accepted:
            return "accepted";
        case RunStatus::Rejected:
            return "rejected";
    }
    // An unlisted value reads as still waiting, as statusCode treats it too.
    return "queued";
}

// A score as JSON: a whole number as one, since the game's scores are whole.
json scoreJson(double score) {
    // Whole and under 10^15, so exact as a 64-bit integer.
    if (std::floor(score) == score && std::fabs(score) < 1e15) return static_cast<std::int64_t>(score);
    // Fractions and very large values stay floating point: 1500.0 goes out as 1500, 12.5 as 12.5.
    return score;
}

json runJson(const StoredRun& run) {
    // Made as an array from the start, so a run without games gives [] and not null.
    json games = json::array();
    for (const StoredGame& g : run.games)
        games.push_back({{"game", g.game},
                         {"score", scoreJson(g.score)},
                         {"level", g.level},
                         {"startLevel", g.startLevel},
                         {"rooms", g.rooms},
                         {"end", g.end},
                         {"practice", g.practice}});
    return {{"id", run.id},     {"status", statusName(run.status)}, {"reason", run.reason},
            {"name", run.name}, {"date", run.submittedAt},          {"games", games}};
}

// The rank is taken from the entry as the storage set it, not counted here, and an empty board
// gives an empty list under "entries".
json boardJson(const std::vector<BoardEntry>& entries) {
    json out = json::array();
    for (const BoardEntry& e : entries)
        out.push_back({{"rank", e.rank},
                       {"name", e.name},
                       {"score", scoreJson(e.score)},
                       {"level", e.level},
                       {"rooms", e.rooms},
                       {"run", e.run},
                       {"game", e.game},
                       {"date", e.date}});
    return {{"entries", out}};
}

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Whatever a text holds, the answer is JSON: a byte that is no UTF-8 becomes U+FFFD.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

// Being void, it lets a handler answer and leave in one statement, `return sendError(...)`.
void sendError(httplib::Response& res, int status, const std::string& why) {
    sendJson(res, status, {{"error", why}});
}

// A whole number from a query parameter or a path, within bounds.
std::optional<long long> wholeIn(const std::string& text, long long low, long long high) {
    // from_chars takes neither leading spaces nor a plus sign, and reports a number too large for
    // 64 bits as an error instead of wrapping it. Comparing ptr with the end refuses "12x", where
    // it stops after the 2.
    long long n = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || ptr != end || text.empty() || n < low || n > high) return std::nullopt;
    return n;
}

// A token as a client makes it: 22 or more characters (128 bits in base64) of the URL-safe alphabet or
// hexadecimal, at most 256.
bool validToken(std::string_view token) {
    if (token.size() < 22 || token.size() > 256) return false;
    // isalnum is undefined for negative values, which a plain char can hold for bytes from 0x80
    // up, hence the cast.
    for (char c : token)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~'))
            return false;
    return true;
}

// Encodes byte by byte, so a character of several UTF-8 bytes becomes several %XX groups. Slashes,
// colons and ampersands are encoded too, which lets a whole URL stand as one query value: "a/b:c"
// becomes "a%2Fb%3Ac".
std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15; a negative char would
        // index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Whole scores are written without a fraction or an exponent, others with one decimal: 1500 gives
// "1500" and 12.34 gives "12.3".
std::string scoreText(double score) {
    char buf[64];
    std::snprintf(buf, sizeof buf, std::floor(score) == score ? "%.0f" : "%.1f", score);
    return buf;
}

// The board as a page for people.
std::string boardPage(const std::vector<BoardEntry>& entries, const ServerConfig& config,
                      std::optional<int> level) {
    std::string rows;
    for (const BoardEntry& e : entries) {
        // With gamePage "g", publicUrl "p" and run 7, the watch link is
        // "g?replay=p%2Fapi%2Fruns%2F7%2Frecording&board=p". The question mark is added here, so
        // gamePage must not carry a query of its own.
        const std::string recording = config.publicUrl + "/api/runs/" + std::to_string(e.run) + "/recording";
        // The game's page plays the recording, with the board's link back.
        const std::string watch = config.gamePage.empty()
                                      ? recording
                                      : config.gamePage + "?replay=" + percentEncode(recording) +
                                            "&board=" + percentEncode(config.publicUrl);
        // Texts are escaped as they enter the markup, and the link too: its "&board=" is written
        // "&amp;board=", which the browser turns back. The first 10 characters of the date are the
        // day, as in "2027-01-02".
        rows += "<tr><td>" + std::to_string(e.rank) + "</td><td>" + htmlEscape(e.name) + "</td><td>" +
                scoreText(e.score) + "</td><td>" + std::to_string(e.level) + "</td><td>" +
                std::to_string(e.rooms) + "</td><td>" + htmlEscape(e.date.substr(0, 10)) +
                "</td><td><a href=\"" + htmlEscape(watch) + "\">watch</a> <a href=\"/api/runs/" +
                std::to_string(e.run) + "\">run " + std::to_string(e.run) + ", game " +
                std::to_string(e.game) + "</a></td></tr>\n";
    }
    std::string levels = "<a href=\"/\">all levels</a>";
    // The same range that the level parameter accepts in routes; a link beyond it would be
    // answered with 400.
    for (int l = 1; l <= 5; ++l)
        levels += " <a href=\"/?level=" + std::to_string(l) + "\">" + std::to_string(l) + "</a>";
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>vorlane board</title>\n<style>\n"
           "body { background: #000; color: #aaa; font: 14px/1.5 monospace; margin: 1em auto; max-width: "
           "60em;"
           " padding: 0 1em; }\n"
           "a { color: #55ffff; } h1 { color: #fff; font-size: 1.3em; }\n"
           "table { border-collapse: collapse; width: 100%; } th, td { text-align: left; padding: 0.2em "
           "0.6em; }\n"
           "th { color: #ff55ff; border-bottom: 1px solid #555; } td:nth-child(3) { text-align: right; }\n"
           "</style>\n</head>\n<body>\n<h1>vorlane board" +
           (level ? ": games started at level " + std::to_string(*level) : std::string()) +
           "</h1>\n<p>Levels: " + levels +
           "</p>\n<table>\n<tr><th>#</th><th>name</th><th>score</th><th>level</th><th>rooms</th><th>date</th>"
           "<th>the run</th></tr>\n" +
           rows +
           "</table>\n<p>Every score here was played again by this server from the run's recorded input, "
           "pass "
           "for pass, and counted only as the server saw it end; practice games never count. A verified "
           "score "
           "is real play of the game's rules from that input. It does not say a person played it by hand: a "
           "run made by a tool from hand-written inputs is real play of the rules too.</p>\n"
           "<p>The API: <a href=\"/api/board\">/api/board</a>.</p>\n</body>\n</html>\n";
}

std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Handlers log from many threads at once, so the broken-down time goes into a local struct and
    // not into gmtime's shared one.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Methods as the counters and the log name them: an unknown one is "other", so a client cannot grow them.
std::string methodName(const std::string& m) {
    // The match is exact, so "get" in lower case counts as "other".
    for (const char* known : {"GET", "POST", "HEAD", "OPTIONS", "PUT", "DELETE"})
        if (m == known) return m;
    return "other";
}

}  // namespace

// Gives 64 lower-case digits for SHA-256's 32 bytes. It is applied both to tokens, so that the
// storage is handed a hash and not the token, and to recordings, whose hash identifies a run sent
// twice. Changing the form of the text would break the match with rows already stored.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Decodes the name as strict UTF-8 and judges each code point. The limit of 128 bytes is 32
// characters of 4 bytes, so an oversized name is refused before any decoding.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == ' ' || name.back() == ' ') return false;
    int characters = 0;
    for (std::size_t i = 0; i < name.size(); ++characters) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte's high bits give the sequence's length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. A continuation byte in this place, or any other
        // pattern, gives 0 and is refused.
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        // The second test keeps the loop below from reading past the end when the name stops in
        // the middle of a character.
        if (length == 0 || i + length > name.size()) return false;
        // The shifted mask leaves the lead byte's payload: 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4. For the bytes C3 A9 it gives 3, and then 3 << 6 | 0x29 is 0xE9.
        std::uint32_t point = length == 1 ? c : c & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(name[i + k]);
            if ((d >> 6) != 2) return false;
            point = point << 6 | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the length. It refuses
        // overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so a
        // character has one accepted spelling. The next line also refuses surrogates and values
        // past Unicode's end.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        // Control characters (below 0x20, and 0x7F to 0x9F) and the line and paragraph separators
        // would let a name break out of its line.
        if (point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029)
            return false;
        i += length;
    }
    // Counts code points and not bytes or visible shapes, so a combining mark counts as one more.
    // 33 ASCII letters pass the byte limit and fail here.
    return characters <= 32;
}

// Both kinds of quote are escaped, so the result fits in quoted attributes as well as between
// tags. Escape a text once only: a second pass turns "&lt;" into "&amp;lt;". Bytes of UTF-8
// sequences pass unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The initializers after the first read config_ and not the parameter, which has been moved from,
// so config_ must be declared before them in the class. The storage stays the caller's and must
// outlive the server. Nothing listens yet: the order of calls is bind, then serve.
BoardServer::BoardServer(ServerConfig config, Storage& storage)
    : config_(std::move(config)),
      storage_(storage),
      http_(std::make_unique<httplib::Server>()),
      submits_(config_.submitsPerMinute, config_.submitBurst),
      requests_(config_.requestsPerMinute, config_.requestBurst),
      watch_(std::chrono::seconds(config_.headTimeoutSeconds)) {
    routes();
}

BoardServer::~BoardServer() {
    stop();
    // After serve has returned normally the list is already empty. Threads left by an early exit
    // are joined here, since destroying a joinable std::thread ends the program.
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

// The pointer must be to an httplib::Request, as the cast checks nothing. The address found here
// is the key for both rate limits and goes into the log.
std::string BoardServer::clientAddress(const void* request) const {
    const auto& req = *static_cast<const httplib::Request*>(request);
    // Without a proxy in front, the client writes this header itself and could choose a new
    // address for each request, so it counts only when the configuration says so.
    if (config_.trustForwardedFor && req.has_header("X-Forwarded-For")) {
        // The proxy appends the address it heard from: the last one is the one it vouches for.
        std::string list = req.get_header_value("X-Forwarded-For");
        // From "a, b" this takes "b". An entry that is empty or longer than 64 characters falls
        // back to the connection's own address, which keeps the keys of the limits short.
        const auto comma = list.rfind(',');
        std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        if (!last.empty() && last.size() <= 64) return last;
    }
    return req.remote_addr;
}

// Sets the library's limits, then the handlers around each request, then the routes. The lambdas
// hold `this`, so the server must stay at one address while they exist.
void BoardServer::routes() {
    httplib::Server& s = *http_;
    // These timeouts bound one wait for the socket, not a whole request: a client sending a byte
    // now and then would never reach them. The header watch and the body's deadline below cover
    // that.
    s.set_read_timeout(config_.readTimeoutSeconds, 0);
    s.set_write_timeout(config_.readTimeoutSeconds, 0);
    s.set_keep_alive_timeout(config_.readTimeoutSeconds);
    s.set_keep_alive_max_count(100);
    s.set_payload_max_length(config_.maxBodyBytes);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // Setting this callback replaces the library's default, so the default options are applied by
    // hand first. The descriptor is kept because bind listens on it again and serve hands it to
    // the watch.
    s.set_socket_options([this](socket_t fd) {
        httplib::default_socket_options(fd);
        listening_ = fd;
    });
    // Each connection holds a thread while it is open; a few slow clients must not hold them all.
    // A core count, then at least 32.
    const int threads = std::max(32, 4 * static_cast<int>(std::thread::hardware_concurrency()));
    // The library takes ownership of the pool and deletes it.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };

    // Runs once the headers are read and before the body is. Handled ends the request with the
    // answer set here, Unhandled lets it go on to its route. The order matters: the cross-origin
    // headers come before any refusal, so that a page in a browser can read the refusal too.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        requestBegan = std::chrono::steady_clock::now();
        watch_.headRead(req.remote_addr, req.remote_port);
        if (!config_.allowOrigin.empty()) {
            res.set_header("Access-Control-Allow-Origin", config_.allowOrigin);
            res.set_header("Vary", "Origin");
        }
        // A browser's preflight is answered before the limits, so it does not use up the allowance
        // of the request that follows it.
        if (req.method == "OPTIONS") {
            res.status = 204;
            if (!config_.allowOrigin.empty()) {
                res.set_header("Access-Control-Allow-Methods", "GET, POST");
                res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
                res.set_header("Access-Control-Max-Age", "600");
            }
            return httplib::Server::HandlerResponse::Handled;
        }
        // Health and the counters are for the machines that watch the board, which ask often.
        if (req.path == "/api/health" || req.path == "/metrics")
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string address = clientAddress(&req);
        // 0 lets the request through, a larger number is the seconds to wait. A POST has to pass
        // both limits, the general one first; when that one refuses, the limit on submissions is
        // not asked.
        int wait = requests_.take(address);
        if (wait == 0 && req.method == "POST") wait = submits_.take(address);
        if (wait > 0) {
            res.set_header("Retry-After", std::to_string(wait));
            // The body of a refused POST has not been read; on a connection kept open its bytes
            // would be taken for the next request.
            res.set_header("Connection", "close");
            sendError(res, 429,
                      "too many requests from this address; try again in " + std::to_string(wait) + " s");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST") {
            // The body's size is judged from its header, before a byte of it is read.
            if (!req.has_header("Content-Length")) {
                res.set_header("Connection", "close");
                sendError(res, 411, "a run is sent with its length (Content-Length)");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Never negative: wholeIn refuses a length below 0.
            const auto length = wholeIn(req.get_header_value("Content-Length"), 0, 1LL << 50);
            // A length that is no whole number from 0 up is answered the same way as one that is
            // too large.
            if (!length || static_cast<unsigned long long>(*length) > config_.maxBodyBytes) {
                res.set_header("Connection", "close");
                sendError(res, 413,
                          "a recording may be at most " + std::to_string(config_.maxBodyBytes) + " bytes");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Called after the request is answered, on the thread that answered it, which is what lets the
    // thread_local start time match.
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const double ms =
            requestBegan
                ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *requestBegan)
                      .count()
                : 0.0;
        // The thread goes on to other requests. Without the reset, one refused before the
        // pre-routing handler would be timed from an older request's start.
        requestBegan.reset();
        // A refusal that closes the connection closes it now, not when the client's next bytes time out.
        watch_.answered(req.remote_addr, req.remote_port, res.get_header_value("Connection") == "close");
        const std::string method = methodName(req.method);
        metrics_.request(method, res.status);
        // One line a request, never its headers or query: the token rides in one, the name in the other.
        const json line = {{"time", utcNow()},
                           {"method", method},
                           {"path", req.path.substr(0, 200)},
                           {"status", res.status},
                           {"ms", std::round(ms * 1000) / 1000},
                           {"address", clientAddress(&req)}};
        // JSON escapes line breaks, so a path cannot start a second log line, and the replacing
        // handler covers a character split by the cut at 200 bytes. The line is written in one
        // call, so lines from different threads do not mix.
        std::fprintf(stderr, "%s\n", line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    });

    // Catches what a route throws, such as a storage failure. The detail goes to the error stream
    // and the client gets a fixed sentence, so database messages do not leak into answers.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        std::string why = "the board cannot answer now";
        try {
            std::rethrow_exception(std::move(e));
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "vorlane-board: %s\n", ex.what());
        } catch (...) {
        }
        res.set_header("Retry-After", "10");
        sendError(res, 503, why);
    });

    // Taking a ContentReader leaves the body unread until the handler asks for it. The checks run
    // from cheap to costly: name, token, body, queue length, and the storage last.
    s.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        // A missing parameter gives an empty text, which validName refuses.
        const std::string name = req.get_param_value("name");
        if (!validName(name))
            return sendError(res, 400,
                             "a name is 1 to 32 characters of text, without control characters or spaces at "
                             "either end");
        const std::string auth = req.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        // rfind with position 0 looks at the start alone, so it is a prefix test that does not
        // search the whole header.
        if (auth.rfind(bearer, 0) != 0 || !validToken(std::string_view(auth).substr(bearer.size()))) {
            res.set_header("WWW-Authenticate", "Bearer");
            return sendError(
                res, 401,
                "a run is sent with Authorization: Bearer TOKEN, the token 22 to 256 characters of "
                "letters, digits and - _ . ~ (128 random bits or more)");
        }
        // From here on the hash stands for the player; the token itself is not passed to the
        // storage.
        const std::string tokenHash = sha256Hex(std::string_view(auth).substr(bearer.size()));

        // The body, to its declared length (at most the bound, checked above), within the time allowed.
        std::string body;
        // The time is checked as each piece arrives, so steady but slow sending is cut off here,
        // while a silent client is ended by the read timeout. The steady clock is not moved by
        // changes to the system's time.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(config_.bodyTimeoutSeconds);
        bool late = false;
        const bool whole = reader([&](const char* data, std::size_t size) {
            // The assignment sets the flag and its negation is false, which stops the reader; the
            // flag later tells a late body from a broken one.
            if (std::chrono::steady_clock::now() > deadline) return !(late = true);
            // Bounds the bytes that really arrive, independent of the length declared.
            if (body.size() + size > config_.maxBodyBytes) return false;
            body.append(data, size);
            return true;
        });
        // The rest of the body may still be on its way, so the connection cannot serve another
        // request.
        if (!whole) {
            res.set_header("Connection", "close");
            return sendError(res, late ? 408 : 400,
                             late ? "the recording came too slowly" : "the body broke off");
        }
        // Checked before the run is stored, so a full queue leaves no trace of the attempt. With a
        // limit of 100, the 100 waiting runs already refuse the next.
        if (storage_.queueLength() >= config_.queueLimit) {
            res.set_header("Retry-After", "30");
            return sendError(res, 503, "the board has too many runs waiting; try again later");
        }
        const SubmitOutcome outcome = storage_.submit(name, tokenHash, body, sha256Hex(body));
        switch (outcome.kind) {
            case SubmitOutcome::Kind::NameTaken:
                return sendError(res, 403, "the name is taken by another player (another token)");
            case SubmitOutcome::Kind::Queued:
                // Sent without holding the mutex, so a worker just about to wait can miss it; its
                // wait of 250 ms bounds the delay.
                woken_.notify_one();
                return sendJson(res, 202, {{"id", outcome.id}, {"status", "queued"}});
            case SubmitOutcome::Kind::Existing:
                // Sending the same recording again is harmless: a finished run is answered in full
                // with 200, and one still waiting gets the same 202 as a new one.
                if (const auto run = storage_.run(outcome.id); run && run->status != RunStatus::Queued)
                    return sendJson(res, 200, runJson(*run));
                return sendJson(res, 202, {{"id", outcome.id}, {"status", "queued"}});
        }
    });

    // The pattern also guards the conversion: a longer number matches no route, so stoll cannot
    // throw out of range.
    s.Get(R"(/api/runs/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto run = storage_.run(std::stoll(req.matches[1]));  // 18 digits at most: within 64 bits
        if (!run) return sendError(res, 404, "no such run");
        sendJson(res, 200, runJson(*run));
    });

    s.Get(R"(/api/runs/(\d{1,18})/recording)", [this](const httplib::Request& req, httplib::Response& res) {
        const auto bytes = storage_.recording(std::stoll(req.matches[1]));  // 18 digits at most
        if (!bytes) return sendError(res, 404, "no such run");
        // A run's recording is written once and its answer does not change it, so a copy may be
        // kept for a year (31536000 seconds) without asking again.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        // Plain text, together with the default nosniff header, keeps a browser from showing
        // uploaded bytes as a page.
        res.set_content(*bytes, "text/plain; charset=utf-8");
    });

    // Shared by the API and the page so that both accept the same ranges. False means the error
    // has already been sent and the handler must just return. A missing level leaves `level`
    // empty, which stands for every level. The handlers capture it by copy, since this local is
    // gone once routes returns.
    auto boardQuery = [](const httplib::Request& req, httplib::Response& res, int& limit,
                         std::optional<int>& level) {
        limit = 100;
        if (req.has_param("limit")) {
            const auto n = wholeIn(req.get_param_value("limit"), 1, 1000);
            // The comma sends the error first and then makes false the value returned.
            if (!n) return sendError(res, 400, "limit is a whole number from 1 to 1000"), false;
            limit = static_cast<int>(*n);  // 1 to 1000
        }
        if (req.has_param("level")) {
            const auto n = wholeIn(req.get_param_value("level"), 1, 5);
            if (!n) return sendError(res, 400, "level is a whole number from 1 to 5"), false;
            level = static_cast<int>(*n);  // 1 to 5
        }
        return true;
    };

    s.Get("/api/board", [this, boardQuery](const httplib::Request& req, httplib::Response& res) {
        int limit = 0;
        std::optional<int> level;
        if (!boardQuery(req, res, limit, level)) return;
        sendJson(res, 200, boardJson(storage_.board(limit, level)));
    });

    s.Get("/", [this, boardQuery](const httplib::Request& req, httplib::Response& res) {
        int limit = 0;
        std::optional<int> level;
        if (!boardQuery(req, res, limit, level)) return;
        // The page has no scripts and loads nothing, so everything is forbidden but its inline
        // style. A script or image added to the page would stay blocked until this line allows it.
        res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        res.set_content(boardPage(storage_.board(limit, level), config_, level), "text/html; charset=utf-8");
    });

    // Catches storage errors itself, so that the answer keeps its fields instead of becoming the
    // general 503. A queue of -1 means the length is not known.
    s.Get("/api/health", [this](const httplib::Request&, httplib::Response& res) {
        bool database = false;
        std::int64_t queue = -1;
        try {
            database = storage_.healthy();
            if (database) queue = storage_.queueLength();
        } catch (const std::exception&) {
            database = false;
        }
        sendJson(res, database ? 200 : 503,
                 {{"ok", database},
                  {"database", database},
                  {"queue", queue},
                  {"workersBusy", busy_.load()},
                  {"workers", config_.workers}});
    });

    // A storage failure shows as a queue of -1 and the answer is still given, so the other
    // counters can be read while the database is down.
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        std::int64_t queue = -1;
        try {
            queue = storage_.queueLength();
        } catch (const std::exception&) {
        }
        res.set_content(metrics_.text(queue, busy_.load(), config_.workers), "text/plain; version=0.0.4");
    });
}

// Must come before serve. Port 0 lets the system choose, and the library returns the choice; for a
// fixed port it returns only success or failure, hence the second condition. A failure gives -1.
int BoardServer::bind() {
    const int port = config_.port == 0                                 ? http_->bind_to_any_port(config_.host)
                     : http_->bind_to_port(config_.host, config_.port) ? config_.port
                                                                       : -1;
    // The library listens with a backlog of 5: a burst of clients connecting at once (a contest's end) would
    // have its connections beyond that dropped and tried again a second later. Listening again on the same
    // socket takes the system's largest backlog instead.
    if (port > 0 && listening_ >= 0) ::listen(listening_, SOMAXCONN);
    // Stores the port really used, from which serve builds the default public address.
    if (port > 0) config_.port = port;
    return port;
}

// Blocks until the server stops. The public address is settled before any thread starts, because
// handlers read the configuration without a lock.
void BoardServer::serve() {
    if (config_.publicUrl.empty())
        config_.publicUrl = "http://" + config_.host + ":" + std::to_string(config_.port);
    for (int i = 0; i < config_.workers; ++i) workers_.emplace_back([this, i] { work(i); });
    watch_.start(listening_);
    // A stop that came before this point must not be followed by listening, which would then have
    // nobody to end it.
    if (!stopping_) http_->listen_after_bind();
    watch_.stop();
    // Set here as well, since listening can end without a call to stop, and the workers would
    // otherwise loop on and hold up the joins. A worker in the middle of a run finishes it first.
    stopping_ = true;
    woken_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

// Only signals, without waiting: serve or the destructor joins the threads. The flag is set first
// so that a serve not yet listening sees it. Calling it again does no harm, and the destructor
// does so.
void BoardServer::stop() {
    stopping_ = true;
    http_->stop();
    woken_.notify_all();
}

// The name made here, the prefix and the index as in "prefix/0", is given both when claiming and
// when finishing. A run accepts an answer only from the worker holding its lease, so the prefix
// must differ between servers on one database.
void BoardServer::work(int index) {
    const std::string worker = config_.workerPrefix + "/" + std::to_string(index);
    while (!stopping_) {
        std::optional<ClaimedRun> claimed;
        try {
            // An error here leaves `claimed` empty, so the worker falls into the wait below and
            // tries again, instead of spinning while the database is down.
            claimed = storage_.claimNext(worker, config_.lease);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorlane-board: taking work: %s\n", e.what());
        }
        if (!claimed) {
            // Nothing waiting here: a submission wakes the workers at once; runs sent to another server on
            // the same database, and leases that ran out, are found by looking again a moment later.
            std::unique_lock lock(wake_);
            // No condition is passed: waking early or for nothing just leads to one more claim,
            // and the loop tests stopping_ again.
            woken_.wait_for(lock, std::chrono::milliseconds(250));
            continue;
        }
        ++busy_;
        const auto began = std::chrono::steady_clock::now();
        const RunVerdict verdict = checkRun(claimed->recording, config_.maxPasses);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        try {
            // False means the run was no longer this worker's to answer, so its result is dropped
            // and not counted; each answer enters the metrics once. If finish throws, the run
            // stays unanswered until its lease runs out and it is taken again.
            if (storage_.finish(claimed->id, worker, verdict.status, verdict.reason, verdict.games))
                metrics_.verified(verdict.status == RunStatus::Accepted, seconds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorlane-board: answering run %lld: %s\n",
                         static_cast<long long>(claimed->id), e.what());
        }
        // Outside the try, so the count also falls after a failed finish.
        --busy_;
    }
}

}  // namespace vorlane::board
