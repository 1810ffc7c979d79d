#pragma once

#include <string>
#include <vector>

#include "Expiry.h"
#include "HttpServerConfig.h"
#include "Presence.h"

namespace karvel::service::server {

struct ServiceOptions {
    HttpServerConfig http;
    std::string database = "karvel-service.db";  // an SQLite file or a PostgreSQL URI
    std::size_t databaseConnections = 0;         // 0: one per worker, one for the purge
    ExpiryRules expiry;
    PresenceRules presence;
    std::string metricsAddress;  // ADDR:PORT of the metrics listener; empty: none
};

// What the command line asks for.
struct CommandLine {
    enum class Action { serve, help, version, solve, invalid };
    Action action = Action::serve;
    ServiceOptions options;
    std::string error;  // set for Action::invalid
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText();

}  // namespace karvel::service::server
