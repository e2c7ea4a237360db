// SPDX-License-Identifier: GPL-3.0-or-later
// The board's counters, read by a monitoring system from GET /metrics in the Prometheus text format.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vorlane::board {

class Metrics {
  public:
    void request(const std::string& method, int status);
    // A run this process played again and answered.
    void verified(bool accepted, double seconds);
    // The text of /metrics, with the queue's length and the busy workers as they stand.
    std::string text(std::int64_t queueLength, int workersBusy, int workers) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::uint64_t accepted_ = 0, rejected_ = 0;
    double verifySeconds_ = 0;
    // Upper bounds of the verification time's histogram, in seconds; one more bucket takes the rest.
    static constexpr double bounds_[] = {0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};
    std::uint64_t buckets_[std::size(bounds_)] = {};
};

}  // namespace vorlane::board
