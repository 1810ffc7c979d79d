#include "TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"

namespace karvel::terminal::play {

namespace {

// Probes the port with a plain TCP connect to the loopback address; true means something listens
// there. The socket is closed either way, so a probe leaves no connection behind.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

TestService::TestService(int port, const std::filesystem::path& workDir,
                         const std::vector<std::string>& options) {
    // A listener already on the port would make the readiness loop below succeed against the wrong
    // program, so the start is refused instead.
    if (accepts(port)) {
        throw std::runtime_error("port " + std::to_string(port) + " is already taken");
    }
    const std::string certs = KARVEL_TEST_CERTS;
    std::vector<std::string> arguments{serviceProgram(),
                                       "--bind",
                                       "127.0.0.1",
                                       "--port",
                                       std::to_string(port),
                                       "--db",
                                       (workDir / "games.db").string(),
                                       "--tls-cert",
                                       certs + "/server.pem",
                                       "--tls-key",
                                       certs + "/server-key.pem"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    log_ = workDir / "service.log";
    const std::string log = log_.string();
    pid_ = fork();
    // In the child (pid 0), stdout truncates the log and stderr reopens it for appending, so both
    // streams land in the one file; the argv pointers point into the child's copy of `arguments`.
    if (pid_ == 0) {
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit leaves without running the parent's atexit
        // handlers, and 127 is the exit status.
        _exit(127);
    }
    // Polls every 50 ms, for at most 30 seconds, until the port accepts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts(port)) {
        // Reaping the child here means it exited before listening; pid_ is cleared so that stop()
        // does not signal a reaped pid.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("karvel-service ended at start; see " + log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The child is still running, and a constructor that throws gets no destructor call,
            // so it is terminated and reaped here.
            stop();
            throw std::runtime_error("karvel-service did not start; see " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TestService::~TestService() {
    stop();
}

// SIGTERM and then a blocking waitpid; resetting pid_ makes a second call, such as the
// destructor's after an explicit stop(), do nothing.
void TestService::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

TestService::Handshakes TestService::handshakes() const {
    // The service writes its counts to its log when told to reload.
    static const std::regex COUNTS(R"(TLS handshakes since start: (\d+) full, (\d+) resumed)");
    const auto countLines = [this] {
        std::vector<std::string> found;
        std::ifstream log(log_);
        for (std::string line; std::getline(log, line);) {
            if (std::regex_search(line, COUNTS)) {
                found.push_back(line);
            }
        }
        return found;
    };
    // Matching lines are counted before signalling, so a line left by an earlier call is never
    // taken as this call's answer.
    const std::size_t before = countLines().size();
    kill(pid_, SIGHUP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::vector<std::string> lines = countLines();
        if (lines.size() > before) {
            std::smatch counts;
            // The newest matching line wins; for example "TLS handshakes since start: 1 full, 5
            // resumed" gives {1, 5}.
            std::regex_search(lines.back(), counts, COUNTS);
            return {std::stoi(counts[1]), std::stoi(counts[2])};
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("karvel-service wrote no handshake counts; see " +
                                     log_.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace karvel::terminal::play
