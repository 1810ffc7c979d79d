#pragma once

#include <cstdint>

namespace karvel::service::server {

// What the storage side reports for the service's metrics, without depending on how they are
// exported.
class StorageMetrics {
public:
    virtual ~StorageMetrics() = default;
    // Games deleted by one purge pass.
    virtual void countPurged(std::uint64_t games) = 0;
    // How many games are in a state (0 waiting, 1 in play, 2 ended), as last counted.
    virtual void setGamesInState(int state, std::int64_t count) = 0;
};

}  // namespace karvel::service::server
