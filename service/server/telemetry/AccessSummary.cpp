#include "AccessSummary.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "AccessLog.h"
#include "LogWriter.h"

namespace karvel::service::server {
namespace {

struct Summarised {
    std::string_view method;
    std::string_view endpoint;
};

// The poll: every player asks once a second while a game is on screen; and presence, which
// every player of a game between two people sends every few seconds.
constexpr std::array kSummarisedEndpoints = {Summarised{"GET", "/api/game/{id}"},
                                             Summarised{"GET", "/api/game/{id}/presence/{player}"}};

// Where the record is counted, if it is.
std::optional<std::size_t> tallyOf(const AccessRecord& record) {
    if (record.status != 200) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kSummarisedEndpoints.size(); ++i) {
        if (kSummarisedEndpoints[i].method == record.method &&
            kSummarisedEndpoints[i].endpoint == record.endpoint) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

AccessSummary::AccessSummary(std::chrono::milliseconds period, Write write)
    : write_(write ? std::move(write) : Write(logLine)),
      tallies_(kSummarisedEndpoints.size()),
      writer_([this, period](const std::stop_token& stop) {
          std::unique_lock locked(mutex_);
          while (!tick_.wait_for(locked, stop, period, [&stop] { return stop.stop_requested(); })) {
              locked.unlock();
              flush();
              locked.lock();
          }
      }) {}

AccessSummary::~AccessSummary() {
    writer_.request_stop();
    writer_.join();
    flush();
}

bool AccessSummary::absorb(const AccessRecord& record) {
    const std::optional<std::size_t> index = tallyOf(record);
    if (!index) {
        return false;
    }
    const std::lock_guard locked(mutex_);
    Tally& tally = tallies_[*index];
    ++tally.requests;
    tally.bytes += static_cast<std::int64_t>(record.bytes);
    tally.total += record.duration;
    tally.longest = std::max(tally.longest, record.duration);
    return true;
}

void AccessSummary::flush() {
    std::vector<Tally> counted(kSummarisedEndpoints.size());
    {
        const std::lock_guard locked(mutex_);
        counted.swap(tallies_);
    }
    for (std::size_t i = 0; i < counted.size(); ++i) {
        const Tally& tally = counted[i];
        if (tally.requests > 0) {
            write_(formatSummaryLine(
                kSummarisedEndpoints[i].method, kSummarisedEndpoints[i].endpoint,
                {tally.requests, tally.bytes, tally.total / tally.requests, tally.longest}));
        }
    }
}

}  // namespace karvel::service::server
