#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestClient.h"

namespace karvel::service::server::testing {

// HAProxy in front of service instances, configured by scripts/lib/haproxy-config as
// scripts/cluster does: TLS passed through, each connection preceded by a PROXY v2 header.
class Balancer {
public:
    Balancer(const std::filesystem::path& dir, const std::vector<unsigned short>& instancePorts);
    ~Balancer();
    Balancer(const Balancer&) = delete;
    Balancer& operator=(const Balancer&) = delete;

    HttpsClient client(const std::string& source = "127.0.0.1") const;
    unsigned short port() const { return port_; }

private:
    void stop();

    unsigned short port_;
    pid_t pid_ = -1;
};

}  // namespace karvel::service::server::testing
