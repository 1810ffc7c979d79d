#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser/api/Deadline.h"

namespace karvel::browser::api {

// One address to connect to, with the port already in it.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The addresses of host, in the order to try them, looked up with c-ares so that the lookup
// ends with the deadline. nameServers lists the servers to ask ("127.0.0.1:5300,..."); empty
// means the system's configuration, which is all the client itself ever uses. Throws
// "Unknown host:" + host when the name does not resolve, also when the deadline passes first.
std::vector<Address> resolve(const std::string& host, std::uint16_t port,
                             const std::string& nameServers, const Deadline& deadline);

}  // namespace karvel::browser::api
