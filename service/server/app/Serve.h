#pragma once

#include "ServiceOptions.h"

namespace karvel::service::server {

// Runs the service as the options say: the store, the API on the HTTP server, the purge, the
// metrics and the logs, until SIGINT or SIGTERM. Gives the exit status; throws std::exception
// when it cannot start.
int serve(const ServiceOptions& options);

}  // namespace karvel::service::server
