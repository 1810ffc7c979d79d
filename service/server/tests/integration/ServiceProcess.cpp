/*
 * Launches the service binary as a child process, using the test certificates and a database in
 * the given directory. It sends the child's standard error to a log file made for each start, then
 * waits until that log announces the listening port. Tests then work with the process through
 * client, signal, waitForExit, log and waitForLog. The destructor kills and reaps the child unless
 * waitForExit already has. testCerts generates one certificate set per test process, and every
 * ServiceProcess shares it.
 */
#include "ServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace karvel::service::server::testing {

const TestCerts& testCerts() {
    // Function-local statics are built on the first call only; if the dev-certs script fails, the
    // throw leaves certs uninitialised, so the next call runs the script again.
    static const TempDir dir;
    static const TestCerts certs = [] {
        const std::string command =
            std::string(KARVEL_DEV_CERTS) + " '" + dir.path().string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("scripts/dev-certs failed");
        }
        return TestCerts{(dir.path() / "ca.pem").string(), (dir.path() / "server.pem").string(),
                         (dir.path() / "server-key.pem").string()};
    }();
    return certs;
}

namespace {
// Each start logs to a file of its own, so an earlier start's lines never match.
int startCount = 0;
}  // namespace

ServiceProcess::ServiceProcess(const std::filesystem::path& dir,
                               std::vector<std::string> extraArguments,
                               const std::function<void(pid_t)>& forked)
    : dir_(dir), logFile_(dir / ("service-" + std::to_string(++startCount) + ".log")) {
    const TestCerts& certs = testCerts();
    // Tests send from one address at the machine's pace, far beyond a player's: the per-address
    // request and poll limits are lifted unless a test sets one (a later option wins).
    std::vector<std::string> arguments = {KARVEL_SERVICE_BINARY,
                                          "--bind",
                                          "127.0.0.1",
                                          "--port",
                                          "0",
                                          "--db",
                                          databaseFile().string(),
                                          "--tls-cert",
                                          certs.certFile,
                                          "--tls-key",
                                          certs.keyFile,
                                          "--request-rate",
                                          "100000",
                                          "--request-burst",
                                          "1000000",
                                          "--poll-rate",
                                          "100000",
                                          "--poll-burst",
                                          "1000000"};
    // `--port 0` lets the system pick a free port, which is read back from the log below.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // execv takes a null-terminated array of pointers into the strings of arguments, so arguments
    // must stay alive until the exec.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // dup2 in the child makes a copy without O_CLOEXEC, so standard error survives the exec while
    // the original descriptor is closed by it.
    const int logFd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        throw std::runtime_error("cannot open the service log");
    }
    // In the child, standard output goes to /dev/null; if execv fails, _exit(127) ends the child
    // without running the parent's destructors or exit handlers, and the wait loop below then sees
    // that exit.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(logFd, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(logFd);
    if (pid_ < 0) {
        throw std::runtime_error("cannot start the service");
    }
    // The callback runs before the wait for the listening line, so a caller can act on the process
    // during its start-up.
    if (forked) {
        forked(pid_);
    }
    // The whole log is re-read every 10 ms for up to 20 seconds; the metrics port is optional and
    // stays unset when no metrics line has appeared.
    const std::regex listening("listening on https://127\\.0\\.0\\.1:([0-9]+)/api");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch found;
        const std::string text = log();
        if (std::regex_search(text, found, listening)) {
            port_ = static_cast<unsigned short>(std::stoi(found[1].str()));
            const std::regex metrics("metrics on http://[^:]+:([0-9]+)/metrics");
            if (std::regex_search(text, found, metrics)) {
                metricsPort_ = static_cast<unsigned short>(std::stoi(found[1].str()));
            }
            return;
        }
        int status = 0;
        // WNOHANG reaps a child that already exited without blocking; pid_ = -1 marks it as gone.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the service ended at start: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the service did not start listening: " + log());
}

ServiceProcess::~ServiceProcess() {
    // A pid_ of -1 means the child was already reaped, and only a live child is killed and waited
    // for.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

HttpsClient ServiceProcess::client(const std::string& source) const {
    return HttpsClient(port_, testCerts().caFile, source);
}

void ServiceProcess::signal(int number) const {
    ::kill(pid_, number);
}

int ServiceProcess::waitForExit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once the child is reaped its pid may be reused, so -1 keeps the destructor from signalling
    // another process.
    pid_ = -1;
    return status;
}

long ServiceProcess::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The line reads like "VmRSS:     1234 kB"; stol skips the leading spaces and stops at
            // the unit, giving KiB. The result is -1 when the line or the process is missing.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

std::string ServiceProcess::log() const {
    std::ifstream file(logFile_);
    std::stringstream text;
    // Each call reads the whole file from the start, so callers can poll it while the service
    // keeps appending.
    text << file.rdbuf();
    return text.str();
}

bool ServiceProcess::waitForLog(const std::string& text, int times,
                                std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const std::string all = log();
        int seen = 0;
        // The search resumes one character past each match, so overlapping occurrences count: "aa"
        // is found twice in "aaa".
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++seen;
        }
        if (seen >= times) {
            return true;
        }
        // The deadline is checked only after a read, so even a zero limit gets one look at the
        // log.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace karvel::service::server::testing
