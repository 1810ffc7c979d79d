#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Expiry.h"
#include "GameStore.h"
#include "StorageMetrics.h"

namespace karvel::service::server {

// Deletes expired games on a thread of its own: at once when started (without holding up the
// caller), then every `interval`, until destroyed. When another process sharing the database is
// purging, this one leaves it the work. After each pass it reports what it deleted and how many
// games are left in each state to `metrics`, when given.
class PurgeScheduler {
public:
    PurgeScheduler(GameStore& store, ExpiryRules rules, std::chrono::seconds interval,
                   StorageMetrics* metrics);
    ~PurgeScheduler();
    PurgeScheduler(const PurgeScheduler&) = delete;
    PurgeScheduler& operator=(const PurgeScheduler&) = delete;

private:
    void purgeOnce(const std::stop_token& stop);
    void report(std::int64_t purged);

    GameStore& store_;
    ExpiryRules rules_;
    StorageMetrics* metrics_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: started once everything it uses exists
};

}  // namespace karvel::service::server
