// SPDX-License-Identifier: GPL-3.0-or-later
// The board's client: libcurl for HTTP, the board's JSON read with nlohmann-json. A build without them says
// so instead of sending.
#include "cli/submit.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/options.hpp"
#include "hosts/desktop/config.hpp"
#include "hosts/desktop/folders.hpp"

#ifdef VORLANE_HAVE_CURL
#include <curl/curl.h>

#include <nlohmann/json.hpp>
#endif

namespace vorlane {

namespace {

// Sends recordings to a board over HTTP and reports what became of them. submitCommand settles the
// address, name and token path from the options and settings, then hands them to submitRecordings.
// That gets the token from playerToken, uploads the files in order through one Http handle, polls
// a queued run until it is answered or its time is up, and looks up the place of an accepted one.
// The exit status starts at 0 and rises to 1 when a file fails; a 2 ends the command at once.
bool validToken(const std::string& t) {
    if (t.size() < 22 || t.size() > 256) return false;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

// Takes the first line of the file; a missing or empty file leads on to making a token. A line
// that fails validToken is an error and stays in place, because a new token would not own the old
// one's names.
std::string playerToken(const std::string& path, std::string& error) {
    {
        std::ifstream in(path, std::ios::binary);
        std::string token;
        if (in && std::getline(in, token)) {
            if (validToken(token)) return token;
            error = path + ": not a board token (delete it to make a new one, and lose your names)";
            return {};
        }
    }
    // 32 random bytes from the system, written in the URL-safe base64 alphabet: 43 characters.
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        error = "no random numbers to make a board token from (/dev/urandom)";
        return {};
    }
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    unsigned bits = 0, have = 0;
    // New bits enter at the low end and leave six at a time from the top of the `have` bits still
    // unused. A first byte of 0xFF gives index 63, '_', and leaves 2 bits; all 32 bytes give 42
    // characters and leave 4 bits.
    for (unsigned char b : bytes) {
        bits = bits << 8 | b;
        have += 8;
        while (have >= 6) token += alphabet[(bits >> (have -= 6)) & 63];
    }
    // The 4 bits left are shifted up by 2 to fill the 43rd character. No '=' padding follows:
    // validToken would refuse it.
    if (have) token += alphabet[(bits << (6 - have)) & 63];
    std::error_code ec;
    // A failure here is not checked on its own: the file below then cannot be opened, and the
    // flush reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Written beside the real file and renamed over it last, so a write that fails midway leaves
    // no half token at `path`.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        // The player's alone before a byte of it is written: whoever holds it owns the names.
        std::filesystem::permissions(
            temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
        file << token << "\n";
        // Catches a failed open as well as a failed write, since either leaves the stream in a
        // failed state.
        if (!file.flush()) {
            error = temporary + ": cannot be written";
            return {};
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = path + ": cannot be written (" + ec.message() + ")";
        return {};
    }
    return token;
}

int submitCommand(const Options& o, const NameCheck& names) {
    std::string configFile;
    const Settings settings = loadSettings(o, names, false, configFile);
    SubmitRequest r;
    // The command line wins over the settings, separately for the address and the name, so one can
    // come from each.
    r.boardUrl = o.boardUrl.empty() ? settings.text("address") : o.boardUrl;
    r.name = o.boardName.empty() ? settings.text("name") : o.boardName;
    r.paths = o.submitPaths;
    if (r.boardUrl.empty() || r.name.empty()) {
        // With both missing, only the address is asked for.
        std::fprintf(stderr, "vorlane: --submit needs %s: --%s, or %s in the [board] settings (%s)\n",
                     r.boardUrl.empty() ? "a board's address" : "a name",
                     r.boardUrl.empty() ? "board URL" : "name NAME", r.boardUrl.empty() ? "address" : "name",
                     configFile.c_str());
        return 2;
    }
    std::string error;
    const auto folders = playerFolders(systemEnvironment, programFolder(), error);
    if (!folders) {
        std::fprintf(stderr, "vorlane: %s\n", error.c_str());
        return 2;
    }
    r.tokenPath = utf8(folders->data / "board-token");
    return submitRecordings(r, stdout, stderr);
}

#ifndef VORLANE_HAVE_CURL

// Same signature as the libcurl version, so submitCommand calls either one unchanged; its checks
// of address, name and folders still come first.
int submitRecordings(const SubmitRequest&, std::FILE*, std::FILE* err) {
    std::fputs("vorlane: this build cannot submit to a board (it was built without libcurl)\n", err);
    return 2;
}

#else

namespace {

using json = nlohmann::json;

// What a board takes at most, and what is read of a file.
constexpr std::size_t maxRecordingBytes = 1 << 20;

struct Reply {
    long status = 0;  // 0: no answer at all, `error` says why
    std::string body;
    std::string error;
};

// libcurl's write callback, which may run many times for one answer. Returning fewer bytes than
// were offered makes libcurl abort the transfer, so an answer over 4 MiB ends in send as an error
// with status 0.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* into) {
    auto& body = *static_cast<std::string*>(into);
    if (body.size() + size * n > (4u << 20)) return 0;  // a board's answers are small: more is no board
    body.append(data, size * n);
    return size * n;
}

class Http {
  public:
    Http() : curl_(curl_easy_init()) {}
    ~Http() {
        if (curl_) curl_easy_cleanup(curl_);
    }
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // One request: a POST of `body` when given, else a GET. Only the POST carries the token. An
    // HTTP error such as 404 still counts as an answer, with its status and body filled in.
    Reply send(const std::string& url, const std::string* body, const std::string& token) {
        Reply r;
        if (!curl_) return r.error = "libcurl cannot start", r;
        // Clears the options of the request before, so a GET after a POST does not inherit its
        // body and headers; the open connection is kept for reuse.
        curl_easy_reset(curl_);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed: its 3xx status comes back as the answer, and
        // submitRecordings counts that as a refusal.
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_USERAGENT, "vorlane --submit");
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &r.body);
        curl_slist* headers = nullptr;
        const std::string auth = "Authorization: Bearer " + token;
        if (body) {
            headers = curl_slist_append(headers, auth.c_str());
            headers = curl_slist_append(headers, "Content-Type: text/plain");
            // An empty value removes the header, so libcurl does not hold back a larger body
            // waiting for "100 Continue".
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(curl_, CURLOPT_POST, 1L);
            // libcurl keeps only the pointer, so `body` must outlive the transfer. The size is set
            // apart because a recording may hold zero bytes, where a string length would stop.
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        }
        const CURLcode code = curl_easy_perform(curl_);
        if (code == CURLE_OK)
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.status);
        else
            r.error = curl_easy_strerror(code);
        curl_slist_free_all(headers);
        return r;
    }
    std::string escape(const std::string& text) {
        char* e = curl_easy_escape(curl_, text.data(), static_cast<int>(text.size()));
        std::string out = e ? e : "";
        curl_free(e);
        return out;
    }

  private:
    CURL* curl_;
};

// With exceptions off, a malformed body gives a discarded value, for which is_object() is false;
// callers test that before reading fields.
json parsed(const Reply& r) {
    return json::parse(r.body, nullptr, false);
}

// Prefers the board's own "error" text; a 500 with an HTML page gives "the board answered HTTP
// 500".
std::string reasonOf(const Reply& r) {
    const json body = parsed(r);
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        return body["error"].get<std::string>();
    return "the board answered HTTP " + std::to_string(r.status);
}

}  // namespace

int submitRecordings(const SubmitRequest& request, std::FILE* out, std::FILE* err) {
    std::string base = request.boardUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        std::fprintf(err, "vorlane: the board's address is http://... or https://..., not '%s'\n",
                     base.c_str());
        return 2;
    }
    std::string error;
    const std::string token = playerToken(request.tokenPath, error);
    if (token.empty()) {
        std::fprintf(err, "vorlane: %s\n", error.c_str());
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Http http;
    int status = 0;
    for (const std::string& path : request.paths) {
        std::ifstream in(path, std::ios::binary);
        // One byte over the limit tells a file of exactly 1048576 bytes, which passes, from a
        // larger one, without reading the rest of it.
        std::string bytes(maxRecordingBytes + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // A file shorter than the buffer sets both eof and fail, which is the normal case; fail
        // without eof means it could not be opened or read.
        if (!in && !in.eof()) {
            std::fprintf(err, "vorlane: %s: cannot be read\n", path.c_str());
            status = std::max(status, 1);
            continue;
        }
        if (bytes.size() > maxRecordingBytes) {
            std::fprintf(out, "%s: too large for a board (at most 1 MiB)\n", path.c_str());
            status = std::max(status, 1);
            continue;
        }
        const Reply posted = http.send(base + "/api/runs?name=" + http.escape(request.name), &bytes, token);
        // No answer at all ends the whole command, where a refusal only moves on to the next file.
        if (posted.status == 0) {
            std::fprintf(err, "vorlane: %s: cannot reach the board: %s\n", path.c_str(),
                         posted.error.c_str());
            return 2;
        }
        json run = parsed(posted);
        if ((posted.status != 200 && posted.status != 202) || !run.is_object() || !run.contains("id")) {
            std::fprintf(out, "%s: refused: %s\n", path.c_str(), reasonOf(posted).c_str());
            status = std::max(status, 1);
            continue;
        }
        // Fields of the wrong type, such as an "id" that is text, throw in get() or value(); the
        // catch keeps that to this one file.
        try {
            const long long id = run["id"].get<long long>();
            const std::string runUrl = base + "/api/runs/" + std::to_string(id);
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(request.answerSeconds);
            // Skipped when the upload's answer already holds a verdict. The deadline is checked
            // only between polls, so a slow last request can overrun it.
            while (run.value("status", "") == "queued" && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const Reply polled = http.send(runUrl, nullptr, token);
                // A failed poll keeps the last answer, still "queued", so the loop tries again.
                if (polled.status == 200) run = parsed(polled);
                // value() throws on anything but an object; an empty one reads as status "" and
                // ends the loop.
                if (!run.is_object()) run = json::object();
            }
            const std::string verdict = run.value("status", "");
            if (verdict == "accepted") {
                std::string place;
                // If the board's list cannot be had, `place` stays empty and the run is still
                // reported as accepted.
                const json board = parsed(http.send(base + "/api/board?limit=1000", nullptr, token));
                if (board.is_object() && board.contains("entries") && board["entries"].is_array())
                    for (const json& e : board["entries"])
                        if (e.is_object() && e.value("name", "") == request.name)
                            place = e.value("run", 0LL) == id
                                        ? ", place " + std::to_string(e.value("rank", 0))
                                        : " (your best stays at place " + std::to_string(e.value("rank", 0)) +
                                              ")";
                std::fprintf(out, "%s: accepted%s (run %lld)\n", path.c_str(), place.c_str(), id);
            } else if (verdict == "rejected") {
                std::fprintf(out, "%s: rejected: %s\n", path.c_str(), run.value("reason", "").c_str());
                status = std::max(status, 1);
            } else {
                std::fprintf(out, "%s: queued as run %lld, not yet answered: %s\n", path.c_str(), id,
                             runUrl.c_str());
                status = std::max(status, 1);
            }
        } catch (const json::exception&) {
            std::fprintf(out, "%s: the board's answer makes no sense\n", path.c_str());
            status = std::max(status, 1);
        }
    }
    curl_global_cleanup();
    return status;
}

#endif

}  // namespace vorlane
