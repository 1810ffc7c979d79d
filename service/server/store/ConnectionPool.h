#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "StorageFailure.h"

namespace karvel::service::server {

// A fixed number of database connections, each opened when first needed and lent to one caller
// at a time. A connection found broken is discarded by its borrower and opened anew later.
template <class Connection>
class ConnectionPool {
public:
    using Opener = std::function<std::unique_ptr<Connection>()>;

    // Borrows a connection for the length of one store call.
    class Lease {
    public:
        explicit Lease(ConnectionPool& pool) : pool_(pool), slot_(pool.take()) {
            if (!slot_) {
                try {
                    slot_ = pool_.open_();
                } catch (...) {
                    pool_.give(nullptr);
                    throw;
                }
            }
        }
        ~Lease() { pool_.give(std::move(slot_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Connection& operator*() const { return *slot_; }
        Connection* operator->() const { return slot_.get(); }
        bool held() const { return slot_ != nullptr; }
        // Closes the connection instead of returning it: it is broken or in an unknown state.
        void discard() { slot_.reset(); }
        // Closes it and opens a new one at once.
        void reopen() {
            slot_.reset();
            slot_ = pool_.open_();
        }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> slot_;
    };

    ConnectionPool(std::size_t size, Opener open, std::chrono::milliseconds wait)
        : open_(std::move(open)), wait_(wait), slots_(std::max<std::size_t>(size, 1)) {}

private:
    std::unique_ptr<Connection> take() {
        std::unique_lock lock(mutex_);
        if (!released_.wait_for(lock, wait_, [this] { return !slots_.empty(); })) {
            throw storageUnavailable("every database connection stayed busy");
        }
        // An open connection before one still to be opened.
        const auto open = std::find_if(slots_.rbegin(), slots_.rend(),
                                       [](const auto& slot) { return slot != nullptr; });
        const auto chosen = open != slots_.rend() ? std::prev(open.base()) : slots_.end() - 1;
        std::unique_ptr<Connection> slot = std::move(*chosen);
        slots_.erase(chosen);
        return slot;
    }

    void give(std::unique_ptr<Connection> slot) {
        {
            const std::lock_guard lock(mutex_);
            slots_.push_back(std::move(slot));
        }
        released_.notify_one();
    }

    Opener open_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::unique_ptr<Connection>> slots_;  // null: not open yet, or discarded
};

}  // namespace karvel::service::server
