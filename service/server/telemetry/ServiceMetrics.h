#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AccessRecord.h"
#include "StorageMetrics.h"

namespace karvel::service::server {

// The service's Prometheus metrics, served over plain HTTP on /metrics from a listener of their
// own: requests by endpoint pattern and status, handling time by endpoint, rate-limit refusals,
// open connections and queued requests (read when scraped), games by state and purges.
class ServiceMetrics : public StorageMetrics {
public:
    // Listens on ADDR:PORT at once (port 0: a free one); throws std::exception when it cannot.
    explicit ServiceMetrics(const std::string& address);
    ~ServiceMetrics() override;
    ServiceMetrics(const ServiceMetrics&) = delete;
    ServiceMetrics& operator=(const ServiceMetrics&) = delete;

    unsigned short port() const;

    // Counts one answered request.
    void observe(const AccessRecord& record);
    // Gauges sampled at each scrape; the functions must stay callable until destruction.
    void watch(std::function<double()> openConnections, std::function<double()> queuedRequests);

    void countPurged(std::uint64_t games) override;
    void setGamesInState(int state, std::int64_t count) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace karvel::service::server
