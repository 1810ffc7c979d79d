/*
 * Registers the service's counters, histogram and gauges with a prometheus-cpp Registry and serves
 * it from an Exposer, together with a collectable whose gauges are read at scrape time. Parts
 * keeps every prometheus-cpp type out of the header. Request threads record through observe, and
 * the storage side records through the StorageMetrics overrides.
 */
#include "ServiceMetrics.h"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/metric_family.h>
#include <prometheus/registry.h>

#include <mutex>
#include <stdexcept>

namespace karvel::service::server {
namespace {

// Handling times in seconds: a poll takes well under a millisecond, a Hard AI move up to seconds.
const prometheus::Histogram::BucketBoundaries kLatencyBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
    0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,    10};

// Gauges whose values are read from the server only when scraped.
class SampledGauges : public prometheus::Collectable {
public:
    // The lock keeps a scrape from reading the functions while watch replaces them.
    void set(std::function<double()> open, std::function<double()> queued) {
        const std::lock_guard lock(mutex_);
        open_ = std::move(open);
        queued_ = std::move(queued);
    }

    std::vector<prometheus::MetricFamily> Collect() const override {
        const std::lock_guard lock(mutex_);
        std::vector<prometheus::MetricFamily> families;
        const auto add = [&](const char* name, const char* help,
                             const std::function<double()>& value) {
            // An empty function is skipped, so before watch is called the two gauges are absent
            // from a scrape rather than reported as 0.
            if (value) {
                prometheus::ClientMetric metric;
                metric.gauge.value = value();
                families.push_back({name, help, prometheus::MetricType::Gauge, {metric}});
            }
        };
        add("karvel_open_connections", "Connections open now", open_);
        add("karvel_queued_requests", "Requests waiting for a worker now", queued_);
        return families;
    }

private:
    mutable std::mutex mutex_;
    std::function<double()> open_;
    std::function<double()> queued_;
};

}  // namespace

struct ServiceMetrics::Parts {
    // Initializers run in member order, so registry exists before any family is registered on it.
    // rateLimited and purged add their single unlabeled series at once, and the exposer gets one
    // serving thread.
    explicit Parts(const std::string& address)
        : exposer(address, 1),
          registry(std::make_shared<prometheus::Registry>()),
          gauges(std::make_shared<SampledGauges>()),
          requests(prometheus::BuildCounter()
                       .Name("karvel_requests_total")
                       .Help("Requests answered, by endpoint pattern and status")
                       .Register(*registry)),
          latency(prometheus::BuildHistogram()
                      .Name("karvel_request_seconds")
                      .Help("Time from a complete request to its reply, by endpoint pattern")
                      .Register(*registry)),
          rateLimited(prometheus::BuildCounter()
                          .Name("karvel_rate_limited_total")
                          .Help("Requests refused with 429 by the per-address rate limit")
                          .Register(*registry)
                          .Add({})),
          purged(prometheus::BuildCounter()
                     .Name("karvel_purged_games_total")
                     .Help("Games deleted by the purge")
                     .Register(*registry)
                     .Add({})),
          games(prometheus::BuildGauge()
                    .Name("karvel_games")
                    .Help("Games stored, by state (0 waiting, 1 in play, 2 ended), as counted "
                          "after the last purge pass")
                    .Register(*registry)) {
        // The exposer shares ownership of both collectables and collects them on each scrape.
        exposer.RegisterCollectable(registry);
        exposer.RegisterCollectable(gauges);
    }

    prometheus::Exposer exposer;
    std::shared_ptr<prometheus::Registry> registry;
    std::shared_ptr<SampledGauges> gauges;
    prometheus::Family<prometheus::Counter>& requests;
    prometheus::Family<prometheus::Histogram>& latency;
    prometheus::Counter& rateLimited;
    prometheus::Counter& purged;
    prometheus::Family<prometheus::Gauge>& games;
};

ServiceMetrics::ServiceMetrics(const std::string& address)
    : parts_(std::make_unique<Parts>(address)) {}

ServiceMetrics::~ServiceMetrics() = default;

// With port 0 this reports the port the system chose; the exposer was given one address, so the
// first port is it.
unsigned short ServiceMetrics::port() const {
    const std::vector<int> ports = parts_->exposer.GetListeningPorts();
    if (ports.empty()) {
        throw std::runtime_error("the metrics listener has no port");
    }
    return static_cast<unsigned short>(ports.front());
}

void ServiceMetrics::observe(const AccessRecord& record) {
    // Add returns the existing series for labels seen before, so each endpoint and status pair
    // keeps one counter. A connection closed without a reply counts under status "0".
    const std::string endpoint(record.endpoint);
    parts_->requests.Add({{"endpoint", endpoint}, {"status", std::to_string(record.status)}})
        .Increment();
    // Observed in seconds: 42 microseconds becomes 0.000042 and lands in the first bucket, 0.0001,
    // and a 3 s move lands in the 5 bucket.
    parts_->latency.Add({{"endpoint", endpoint}}, kLatencyBuckets)
        .Observe(std::chrono::duration<double>(record.duration).count());
    if (record.status == 429) {
        parts_->rateLimited.Increment();
    }
}

void ServiceMetrics::watch(std::function<double()> openConnections,
                           std::function<double()> queuedRequests) {
    parts_->gauges->set(std::move(openConnections), std::move(queuedRequests));
}

void ServiceMetrics::countPurged(std::uint64_t games) {
    parts_->purged.Increment(static_cast<double>(games));
}

// Set replaces the previous count, and a state never reported has no series.
void ServiceMetrics::setGamesInState(int state, std::int64_t count) {
    parts_->games.Add({{"state", std::to_string(state)}}).Set(static_cast<double>(count));
}

}  // namespace karvel::service::server
