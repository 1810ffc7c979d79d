#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestClient.h"

namespace karvel::service::server::testing {

// The local CA and server certificate, made once per test process by scripts/dev-certs.
struct TestCerts {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};
const TestCerts& testCerts();

// The real karvel-service binary, serving HTTPS on a free loopback port with its database and
// log in `dir`. Stopped with SIGKILL when destroyed if still running. `forked`, if given, is told
// the process id as soon as there is one, before the service listens.
class ServiceProcess {
public:
    ServiceProcess(const std::filesystem::path& dir, std::vector<std::string> extraArguments = {},
                   const std::function<void(pid_t)>& forked = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    unsigned short port() const { return port_; }
    // The metrics listener's port, 0 when started without --metrics.
    unsigned short metricsPort() const { return metricsPort_; }
    pid_t pid() const { return pid_; }
    std::filesystem::path databaseFile() const { return dir_ / "games.db"; }
    HttpsClient client(const std::string& source = "127.0.0.1") const;

    void signal(int number) const;
    // Waits for the process to end; gives its wait status.
    int waitForExit();
    long residentKiB() const;
    std::string log() const;
    // Whether the log holds `text` at least `times` times within `limit`: lines reach it in
    // batches, a few milliseconds after their requests.
    bool waitForLog(const std::string& text, int times = 1,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    std::filesystem::path dir_;
    std::filesystem::path logFile_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    unsigned short metricsPort_ = 0;
};

}  // namespace karvel::service::server::testing
