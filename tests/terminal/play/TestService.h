#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace karvel::terminal::play {

// karvel-service on localhost with the test certificates and a database of its own, and any
// further `options`, started by the constructor and stopped by stop() or the destructor. Its log
// is service.log in `workDir`.
class TestService {
public:
    TestService(int port, const std::filesystem::path& workDir,
                const std::vector<std::string>& options = {});
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    void stop();

    // The TLS handshakes the service has completed since it started, as it counts them.
    struct Handshakes {
        int full = 0;
        int resumed = 0;
    };
    Handshakes handshakes() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

}  // namespace karvel::terminal::play
