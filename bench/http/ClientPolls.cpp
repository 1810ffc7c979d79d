// A player's polls through the client's own request layer: COUNT GETs of URL, one a second at
// most as the client polls (or back to back with INTERVAL_MS 0), each on a new connection that
// offers the session of the one before. The server side tells how many resumed.
// Usage: karvel_client_polls URL CA_FILE COUNT INTERVAL_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "browser/api/Error.h"
#include "browser/api/HttpApi.h"

int main(int argc, char** argv) {
    using karvel::browser::api::ApiResponse;
    using karvel::browser::api::HttpApi;
    using karvel::browser::api::HttpSettings;
    using karvel::browser::api::RequestOptions;
    if (argc != 5) {
        std::cerr << "usage: karvel_client_polls URL CA_FILE COUNT INTERVAL_MS\n";
        return 2;
    }
    HttpApi api(HttpSettings{
        .caFile = argv[2], .timeout = std::chrono::seconds(10), .limits = {}, .nameServers = {}});
    RequestOptions options;
    options.url = argv[1];
    int answered = 0;
    options.onResponse = [&](ApiResponse&) { ++answered; };
    const int count = std::atoi(argv[3]);
    const std::chrono::milliseconds interval(std::atoi(argv[4]));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        try {
            api.get(options);
        } catch (const karvel::browser::api::Error& error) {
            ++failed;
            std::cerr << "request failed: " << error.message << "\n";
        }
        std::this_thread::sleep_for(interval);
    }
    std::printf("%d requests answered, %d failed\n", answered, failed);
    return failed == 0 ? 0 : 1;
}
