/*
 * Purges expired games one state at a time, each with its own cutoff, in batches that repeat until
 * one comes back short.
 */
#include "Expiry.h"

namespace karvel::service::server {
namespace {

// Small enough that a batch holds the database for milliseconds.
constexpr int kBatchSize = 1000;
constexpr std::chrono::milliseconds kPauseBetweenBatches{5};
constexpr GamePhase kStates[] = {GamePhase::waiting, GamePhase::inPlay, GamePhase::ended};

}  // namespace

std::chrono::seconds ExpiryRules::of(GamePhase state) const {
    switch (state) {
        case GamePhase::waiting:
            return unjoined;
        case GamePhase::inPlay:
            return inPlay;
        case GamePhase::ended:
            return ended;
    }
    // Reached only for a value outside the three states, which is then kept as long as a game in
    // play.
    return inPlay;
}

PurgeCounts purgeExpired(GameStore& store, const ExpiryRules& rules, std::int64_t now,
                         const std::function<bool(std::chrono::milliseconds)>& pause) {
    PurgeCounts counts{};
    for (const GamePhase state : kStates) {
        // For example now = 100000 with unjoined at one hour gives a cutoff of 96400.
        const std::int64_t cutoff = now - rules.of(state).count();
        while (true) {
            const int deleted = store.purgeBatch(state, cutoff, kBatchSize);
            counts[static_cast<std::size_t>(state)] += deleted;
            // A short batch means nothing is left for this state. A full one may leave more, so if
            // exactly 1000 remain, one more empty batch follows.
            if (deleted < kBatchSize) {
                break;
            }
            if (!pause(kPauseBetweenBatches)) {
                // Later states are not visited this time.
                return counts;
            }
        }
    }
    return counts;
}

}  // namespace karvel::service::server
