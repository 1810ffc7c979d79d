/*
 * Starts HAProxy in front of the given instance ports and stops it again. The constructor has an
 * external script write the configuration into `dir`, forks HAProxy with its output appended to
 * haproxy.log, then asks /api/status through it up to 100 times, 100 ms apart. stop() sends
 * SIGTERM to the child and reaps it; the destructor calls it.
 */
#include "Balancer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "PostgresServer.h"
#include "ServiceProcess.h"
#include "common/text/Concat.h"

namespace karvel::service::server::testing {

Balancer::Balancer(const std::filesystem::path& dir,
                   const std::vector<unsigned short>& instancePorts)
    : port_(freePort()) {
    const std::filesystem::path config = dir / "haproxy.cfg";
    // The command line is the script, the listen address, the quoted CA file, then each instance
    // port in the order given.
    std::string command = std::string(KARVEL_HAPROXY_CONFIG) +
                          " 127.0.0.1:" + std::to_string(port_) + " '" + testCerts().caFile + "'";
    for (const unsigned short port : instancePorts) {
        command += common::text::concat(" ", std::to_string(port));
    }
    if (std::system((command + " >'" + config.string() + "'").c_str()) != 0) {
        throw std::runtime_error("cannot write the HAProxy configuration");
    }
    const std::string log = (dir / "haproxy.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // -db keeps HAProxy in the foreground, so pid_ is the proxy itself and stop() can reach it
        // with SIGTERM and waitpid.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execl(KARVEL_HAPROXY, "haproxy", "-f", config.c_str(), "-db", nullptr);
        ::_exit(127);
    }
    // Ready once a request gets through to an instance.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (client().get("/api/status").status == 200) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A constructor that throws runs no destructor, so the child is stopped here.
    stop();
    throw std::runtime_error("HAProxy does not pass requests on");
}

Balancer::~Balancer() {
    stop();
}

HttpsClient Balancer::client(const std::string& source) const {
    return HttpsClient(port_, testCerts().caFile, source);
}

void Balancer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Resetting pid_ to -1 makes a second call, such as the one from the destructor, do
        // nothing.
        pid_ = -1;
    }
}

}  // namespace karvel::service::server::testing
