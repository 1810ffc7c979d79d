/*
 * Runs expiry passes on a background thread, then reports, logs and, after a large pass, reclaims
 * space. purgeOnce wraps purgeExpired in purgeAlone, so nothing is deleted while another process
 * is purging, and any exception from a pass is logged so the thread keeps running.
 */
#include "PurgeScheduler.h"

#include <exception>
#include <string>

#include "AccessLog.h"
#include "common/text/Concat.h"

namespace karvel::service::server {
namespace {

// After this many deletions the store is asked to give the room back (SQLite's log shrinks).
constexpr std::int64_t kLargePurge = 1000;

}  // namespace

PurgeScheduler::PurgeScheduler(GameStore& store, ExpiryRules rules, std::chrono::seconds interval,
                               StorageMetrics* metrics)
    : store_(store), rules_(rules), metrics_(metrics) {
    // The thread starts in the body, once store_, rules_ and metrics_ are set, and its first pass
    // runs at once.
    thread_ = std::jthread([this, interval](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            purgeOnce(stop);
            // The predicate is always false, so the wait ends only when the interval runs out or a
            // stop is requested.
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
        // True only when the full time passed with no stop requested; false means a stop was asked
        // for.
        return !wake_.wait_for(lock, stop, time, [] { return false; }) && !stop.stop_requested();
    };
    try {
        PurgeCounts counts{};
        const bool ran = store_.purgeAlone(
            [&] { counts = purgeExpired(store_, rules_, systemSeconds(), pause); });
        // When another process is purging, counts stay zero, so no deletions are reported and
        // reclaimSpace is not called.
        const std::int64_t total = counts[0] + counts[1] + counts[2];
        report(total);
        if (total >= kLargePurge) {
            store_.reclaimSpace();
        }
        if (!ran) {
            writeEventLine("purge left to another instance");
        } else if (total > 0) {
            writeEventLine(common::text::concat(
                "purged ", std::to_string(total), " expired games (", std::to_string(counts[0]),
                " unjoined, ", std::to_string(counts[1]), " in play, ", std::to_string(counts[2]),
                " ended)"));
        }
    } catch (const std::exception& failure) {
        writeEventLine(std::string("purge failed: ") + failure.what());
    }
}

void PurgeScheduler::report(std::int64_t purged) {
    // Without metrics, the counts by state are not queried at all.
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
