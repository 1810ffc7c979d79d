/*
 * Decides for each answered request whether it gets its own access line or is only counted, and
 * writes the counts as summary lines once a period. absorb runs on request threads under mutex_.
 * Faults are refused at once, other replies draw on a per-second line budget, and the rest go into
 * tallies_ keyed by method, endpoint and status. A background jthread calls flush every period.
 * flush swaps the tallies out under the lock and writes them without it.
 */
#include "AccessSummary.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "AccessLog.h"
#include "LogWriter.h"

namespace karvel::service::server {
namespace {

struct Routine {
    std::string_view method;
    std::string_view endpoint;
};

// The poll: every player asks once a second while a game is on screen; and presence, which
// every player of a game between two people sends every few seconds.
constexpr std::array kRoutineRequests = {Routine{"GET", "/api/game/{id}"},
                                         Routine{"GET", "/api/game/{id}/presence/{player}"}};

// A method a client made up is named "-" in a summary: the tallies stay few.
constexpr std::array<std::string_view, 7> kMethods = {"GET",    "POST",  "HEAD",   "PUT",
                                                      "DELETE", "PATCH", "OPTIONS"};

// Where every reply past kMaxTallies is counted.
constexpr std::string_view kAnyMethod = "-";
constexpr std::string_view kAnyEndpoint = "-";
constexpr int kAnyStatus = -1;

// Returns the view held in kMethods, not the caller's, so the key's method outlives the request.
std::string_view knownMethod(std::string_view method) {
    const auto found = std::find(kMethods.begin(), kMethods.end(), method);
    return found == kMethods.end() ? kAnyMethod : *found;
}

bool isRoutine(const AccessRecord& record) {
    return record.status == 200 &&
           std::any_of(kRoutineRequests.begin(), kRoutineRequests.end(), [&](const Routine& r) {
               return r.method == record.method && r.endpoint == record.endpoint;
           });
}

// Refused by absorb before any lock or budget, so a fault always gets its own line.
bool isFault(const AccessRecord& record) {
    return record.status >= 500 && !record.shed;
}

}  // namespace

// Space-saving update: a known address counts up, and a new one takes a free counter or, when all
// kTracked are in use, the lowest. Taking over a counter at 3 sets overcount to 3 and count to 4,
// so the newcomer is only sure of 1.
void AccessSummary::Busiest::add(std::string_view address) {
    const auto found = std::find_if(counters.begin(), counters.end(),
                                    [&](const Counter& c) { return c.address == address; });
    if (found != counters.end()) {
        ++found->count;
    } else if (counters.size() < kTracked) {
        counters.push_back({std::string(address), 1, 0});
    } else {
        Counter& least =
            *std::min_element(counters.begin(), counters.end(),
                              [](const Counter& a, const Counter& b) { return a.count < b.count; });
        least.address.assign(address);
        least.overcount = least.count;
        ++least.count;
    }
}

const AccessSummary::Busiest::Counter* AccessSummary::Busiest::top() const {
    const auto found =
        std::max_element(counters.begin(), counters.end(),
                         [](const Counter& a, const Counter& b) { return a.count < b.count; });
    return found == counters.end() ? nullptr : &*found;
}

AccessSummary::AccessSummary(std::chrono::milliseconds period, Write write)
    : write_(write ? std::move(write) : Write(logLine)),
      writer_([this, period](const std::stop_token& stop) {
          std::unique_lock locked(mutex_);
          // The wait gives true only once stop is requested, and a timeout gives false. The lock
          // is dropped around flush because flush takes mutex_ itself.
          while (!tick_.wait_for(locked, stop, period, [&stop] { return stop.stop_requested(); })) {
              locked.unlock();
              flush();
              locked.lock();
          }
      }) {}

AccessSummary::~AccessSummary() {
    // Joined first, so the final flush runs alone and writes what arrived after the thread's last
    // pass.
    writer_.request_stop();
    writer_.join();
    flush();
}

bool AccessSummary::absorb(const AccessRecord& record, std::time_t second) {
    if (isFault(record)) {
        return false;
    }
    const std::lock_guard locked(mutex_);
    // Routine replies never touch the budget; a reply refused a line is counted instead.
    if (!isRoutine(record) && takeLine(record.client, second)) {
        return false;
    }
    count(record);
    return true;
}

bool AccessSummary::takeLine(std::string_view client, std::time_t second) {
    // A new second restarts both budgets. A client's sixth non-routine reply within one second
    // finds given at 5 and is only counted, while other clients still get lines until 200 are out.
    if (second != budgetSecond_) {
        budgetSecond_ = second;
        linesByAddress_.clear();
        linesLeft_ = kLinesPerPeriod;
    }
    if (linesLeft_ == 0) {
        return false;
    }
    std::int64_t& given = linesByAddress_[std::string(client)];
    if (given == kLinesPerAddress) {
        return false;
    }
    ++given;
    --linesLeft_;
    return true;
}

void AccessSummary::count(const AccessRecord& record) {
    Key key{knownMethod(record.method), record.endpoint, record.status};
    // Once kMaxTallies keys exist, new keys fall to the catch-all, which is itself inserted on
    // first use, so the map holds at most kMaxTallies + 1 entries.
    if (tallies_.size() >= kMaxTallies && !tallies_.contains(key)) {
        key = {kAnyMethod, kAnyEndpoint, kAnyStatus};
    }
    Tally& tally = tallies_[key];
    ++tally.requests;
    tally.bytes += static_cast<std::int64_t>(record.bytes);
    tally.total += record.duration;
    tally.longest = std::max(tally.longest, record.duration);
    tally.busiest.add(record.client);
}

void AccessSummary::flush() {
    std::map<Key, Tally> counted;
    {
        const std::lock_guard locked(mutex_);
        counted.swap(tallies_);
    }
    for (const auto& [key, tally] : counted) {
        const auto& [method, endpoint, status] = key;
        const Busiest::Counter* busiest = tally.busiest.top();
        // count gives every tally at least one request, so the mean's divisor is nonzero. The
        // busiest address's count less its overcount is the figure it is sure of.
        write_(formatSummaryLine(method, endpoint, status,
                                 {tally.requests, tally.bytes, tally.total / tally.requests,
                                  tally.longest, busiest ? busiest->address : std::string(),
                                  busiest ? busiest->count - busiest->overcount : 0}));
    }
}

}  // namespace karvel::service::server
