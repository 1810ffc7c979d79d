#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace karvel::browser::api::testing {

// A DNS server on a UDP port of 127.0.0.1. Silent, it takes every query and never answers;
// otherwise it answers every A query with the given IPv4 addresses, in order, and every other
// query with no records.
class ScriptedResolver {
public:
    static ScriptedResolver silent() { return ScriptedResolver({}, false); }
    static ScriptedResolver answering(std::vector<std::string> addresses) {
        return ScriptedResolver(std::move(addresses), true);
    }
    ~ScriptedResolver();
    ScriptedResolver(const ScriptedResolver&) = delete;
    ScriptedResolver& operator=(const ScriptedResolver&) = delete;

    // The name servers setting that points the client here.
    std::string nameServers() const;

private:
    ScriptedResolver(std::vector<std::string> addresses, bool answers);
    void serve();

    std::vector<std::string> addresses_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace karvel::browser::api::testing
