// SPDX-License-Identifier: GPL-3.0-or-later
// A pool of database connections for the storage forms: a thread takes one for a call and gives it back, so
// that many threads share a few connections and none is used by two threads at once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlane::board {

template <typename Connection>
class ConnectionPool {
  public:
    explicit ConnectionPool(std::function<std::unique_ptr<Connection>()> open) : open_(std::move(open)) {}

    // A connection taken for one call. Given back when the lease ends, unless it was marked broken (a
    // connection the server dropped is opened afresh the next time).
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (c_ && !broken_) pool_.giveBack(std::move(c_));
        }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }
        void markBroken() { broken_ = true; }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> c_;
        bool broken_ = false;
    };

    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(c));
            }
        }
        return Lease(*this, open_());
    }

    // Drops the idle connections: they are opened afresh as they are needed.
    void clear() {
        std::vector<std::unique_ptr<Connection>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(idle_);
    }

  private:
    void giveBack(std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
    }

    std::function<std::unique_ptr<Connection>()> open_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace vorlane::board
