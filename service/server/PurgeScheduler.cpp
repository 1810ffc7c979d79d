/*
 * Runs the expiry purge on a background jthread. Each pass asks the store for sole purge rights,
 * deletes expired games through purgeExpired, reports counts to the metrics and then sleeps for
 * the interval. Both that sleep and the pauses between batches wait on one condition variable with
 * the thread's stop token, so destruction interrupts them at once instead of after the interval.
 */
#include "PurgeScheduler.h"

#include <cstdio>
#include <exception>

namespace karvel::service::server {
namespace {

// After this many deletions the store is asked to give the room back (SQLite's log shrinks).
constexpr std::int64_t kLargePurge = 1000;

}  // namespace

PurgeScheduler::PurgeScheduler(GameStore& store, ExpiryRules rules, std::chrono::seconds interval,
                               StorageMetrics* metrics)
    : store_(store), rules_(rules), metrics_(metrics) {
    thread_ = std::jthread([this, interval](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            purgeOnce(stop);
            std::unique_lock lock(mutex_);
            // Wakes early only when asked to stop.
            wake_.wait_for(lock, stop, interval, [] { return false; });
        }
    });
}

PurgeScheduler::~PurgeScheduler() {
    thread_.request_stop();
}

void PurgeScheduler::purgeOnce(const std::stop_token& stop) {
    const auto pause = [this, &stop](std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        // Returns true after a full pause and false once stop is requested: the predicate never
        // turns true, so only the stop token ends the wait early, and purgeExpired can stop
        // between batches.
        return !wake_.wait_for(lock, stop, time, [] { return false; }) && !stop.stop_requested();
    };
    try {
        PurgeCounts counts{};
        const bool ran = store_.purgeAlone(
            [&] { counts = purgeExpired(store_, rules_, systemSeconds(), pause); });
        const std::int64_t total = counts[0] + counts[1] + counts[2];
        report(total);
        if (total >= kLargePurge) {
            store_.reclaimSpace();
        }
        // When another instance holds the purge, counts stays zero, so the metrics still get fresh
        // game totals but no space is reclaimed.
        if (!ran) {
            std::fprintf(stderr, "purge left to another instance\n");
        } else if (total > 0) {
            std::fprintf(stderr,
                         "purged %lld expired games (%lld unjoined, %lld in play, %lld ended)\n",
                         static_cast<long long>(total), static_cast<long long>(counts[0]),
                         static_cast<long long>(counts[1]), static_cast<long long>(counts[2]));
        }
    } catch (const std::exception& failure) {
        // The failure is only logged, and the loop goes on to the next interval, so one bad pass
        // does not end the thread.
        std::fprintf(stderr, "purge failed: %s\n", failure.what());
    }
}

void PurgeScheduler::report(std::int64_t purged) {
    if (metrics_ == nullptr) {
        return;
    }
    metrics_->countPurged(static_cast<std::uint64_t>(purged));
    const GameCounts games = store_.countByState();
    for (std::size_t state = 0; state < games.size(); ++state) {
        metrics_->setGamesInState(static_cast<int>(state), games[state]);
    }
}

}  // namespace karvel::service::server
