#pragma once

#include <stdexcept>
#include <string>

#include "Rejection.h"

namespace karvel::service::server {

// The store could not do its part; the request is answered with the rejection it carries, and
// nothing was changed. what() holds the cause, for the log only.
class StorageFailure : public std::runtime_error {
public:
    StorageFailure(Rejection rejection, const std::string& cause)
        : std::runtime_error(cause), rejection_(std::move(rejection)) {}
    const Rejection& rejection() const { return rejection_; }
    int status() const { return rejection_.status; }
    const std::string& message() const { return rejection_.message; }

private:
    Rejection rejection_;
};

// The database cannot be reached now (down, restarting, every connection busy): 503.
StorageFailure storageUnavailable(const std::string& cause);
// The database cannot grow (disk full, a size limit, a failing write): 507.
StorageFailure storageFull(const std::string& cause);

}  // namespace karvel::service::server
