/*
 * Builds the two StorageFailure kinds, a fixed client message with 503 or 507, keeping the cause
 * for the log.
 */
#include "StorageFailure.h"

namespace karvel::service::server {

StorageFailure storageUnavailable(const std::string& cause) {
    return {{503, "The game database is out of reach; try again in a moment"}, cause};
}

StorageFailure storageFull(const std::string& cause) {
    return {{507, "The game database cannot store more now; nothing was changed"}, cause};
}

}  // namespace karvel::service::server
