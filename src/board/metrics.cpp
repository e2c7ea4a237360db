// SPDX-License-Identifier: GPL-3.0-or-later
// The counters and their text.
#include "board/metrics.hpp"

#include <cstdio>

namespace vorlane::board {

void Metrics::request(const std::string& method, int status) {
    std::lock_guard lock(mutex_);
    // A pair not seen before is inserted with a zero count, so its first request makes it 1; until
    // then the pair has no line in the text.
    ++requests_[{method, status}];
}

void Metrics::verified(bool accepted, double seconds) {
    std::lock_guard lock(mutex_);
    // One of the two grows on each call, so their sum is the number of times measured; text()
    // relies on this for the histogram's count.
    ++(accepted ? accepted_ : rejected_);
    verifySeconds_ += seconds;
    // Buckets are cumulative and their bounds inclusive: 0.03 s adds one to the buckets for 0.05,
    // 0.1, 0.5, 1 and 5, while 7 s adds to none and shows only under +Inf.
    for (std::size_t i = 0; i < std::size(bounds_); ++i)
        if (seconds <= bounds_[i]) ++buckets_[i];
}

std::string Metrics::text(std::int64_t queueLength, int workersBusy, int workers) const {
    // Held until the text is built, so that the buckets, sum and count describe the same set of
    // runs.
    std::lock_guard lock(mutex_);
    std::string out;
    char line[512];
    out +=
        "# HELP vorlane_board_requests_total HTTP requests answered, by method and status.\n"
        "# TYPE vorlane_board_requests_total counter\n";
    for (const auto& [key, n] : requests_) {
        std::snprintf(line, sizeof line, "vorlane_board_requests_total{method=\"%s\",status=\"%d\"} %llu\n",
                      key.first.c_str(), key.second, static_cast<unsigned long long>(n));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP vorlane_board_runs_total Runs this process played again, by outcome.\n"
                  "# TYPE vorlane_board_runs_total counter\n"
                  "vorlane_board_runs_total{outcome=\"accepted\"} %llu\n"
                  "vorlane_board_runs_total{outcome=\"rejected\"} %llu\n",
                  static_cast<unsigned long long>(accepted_), static_cast<unsigned long long>(rejected_));
    out += line;
    // The whole block must fit in the 512 bytes of line, since snprintf cuts off what is longer.
    std::snprintf(line, sizeof line,
                  "# HELP vorlane_board_queue_length Runs waiting for an answer.\n"
                  "# TYPE vorlane_board_queue_length gauge\n"
                  "vorlane_board_queue_length %lld\n"
                  "# HELP vorlane_board_workers_busy Workers playing a run now, of vorlane_board_workers.\n"
                  "# TYPE vorlane_board_workers_busy gauge\n"
                  "vorlane_board_workers_busy %d\n"
                  "# TYPE vorlane_board_workers gauge\n"
                  "vorlane_board_workers %d\n",
                  static_cast<long long>(queueLength), workersBusy, workers);
    out += line;
    out +=
        "# HELP vorlane_board_verification_seconds Time to play a run again.\n"
        "# TYPE vorlane_board_verification_seconds histogram\n";
    std::uint64_t count = 0;
    // No running total is needed here, because verified() already counted each run in every bucket
    // it fits.
    for (std::size_t i = 0; i < std::size(bounds_); ++i) {
        std::snprintf(line, sizeof line, "vorlane_board_verification_seconds_bucket{le=\"%g\"} %llu\n",
                      bounds_[i], static_cast<unsigned long long>(buckets_[i]));
        out += line;
    }
    // Includes runs slower than the last bound, and serves as both the +Inf bucket and the count,
    // which the format requires to be equal.
    count = accepted_ + rejected_;
    std::snprintf(line, sizeof line,
                  "vorlane_board_verification_seconds_bucket{le=\"+Inf\"} %llu\n"
                  "vorlane_board_verification_seconds_sum %.6f\n"
                  "vorlane_board_verification_seconds_count %llu\n",
                  static_cast<unsigned long long>(count), verifySeconds_,
                  static_cast<unsigned long long>(count));
    out += line;
    return out;
}

}  // namespace vorlane::board
