#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Expiry.h"
#include "GameStore.h"

namespace karvel::service::server {

// Deletes expired games on a thread of its own: at once when started (without holding up the
// caller), then every `interval`, until destroyed. When another process sharing the database is
// purging, this one leaves it the work.
class PurgeScheduler {
public:
    PurgeScheduler(GameStore& store, ExpiryRules rules, std::chrono::seconds interval);
    ~PurgeScheduler();
    PurgeScheduler(const PurgeScheduler&) = delete;
    PurgeScheduler& operator=(const PurgeScheduler&) = delete;

    // Games deleted since start, by the state they were in.
    PurgeCounts purged() const;

private:
    void purgeOnce(const std::stop_token& stop);

    GameStore& store_;
    ExpiryRules rules_;
    std::array<std::atomic<std::int64_t>, 3> purged_{};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: started once everything it uses exists
};

}  // namespace karvel::service::server
