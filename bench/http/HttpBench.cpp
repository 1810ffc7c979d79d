// Sequential HTTPS GETs, one new connection each (the client's own pattern), timed in CPU
// seconds, side by side with curl making the same requests with a fresh connection each: once
// against a server that never resumes a TLS session, so each request costs a full handshake,
// and once against one that resumes them.
// Usage: karvel_http_bench FULL_URL RESUMED_URL CA_FILE COUNT
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/api/Error.h"
#include "browser/api/HttpApi.h"

namespace {

using karvel::browser::api::ApiResponse;
using karvel::browser::api::HttpApi;
using karvel::browser::api::HttpSettings;
using karvel::browser::api::RequestOptions;

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double cpuSeconds(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// The first request, left out of the time, leaves a session to resume where the server does.
double karvelCpuPerRequest(const std::string& url, const std::string& caFile, int count) {
    HttpApi api(HttpSettings{
        .caFile = caFile, .timeout = std::chrono::seconds(10), .limits = {}, .nameServers = {}});
    RequestOptions options;
    options.url = url;
    options.onResponse = [](ApiResponse&) {};
    api.get(options);
    const double start = ownCpuSeconds();
    for (int i = 0; i < count; ++i) {
        api.get(options);  // a failure throws and ends the run
    }
    return (ownCpuSeconds() - start) / count;
}

struct CurlRun {
    double cpuSeconds;
    int connections;
};

// curl fetching url count times in one process. "Connection: close" makes the server end
// each connection, as the client's are. Unless resume, --no-sessionid keeps curl from
// resuming TLS sessions, so every request costs a full handshake.
CurlRun runCurl(const std::string& url, const std::string& caFile, int count, bool resume) {
    std::vector<std::string> arguments = {
        "curl", "--silent",          "--show-error", "--fail",    "--cacert", caFile,
        "-H",   "Connection: close", "-o",           "/dev/null", "-w",       "%{num_connects}\\n"};
    if (!resume) {
        arguments.emplace_back("--no-sessionid");
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(url);
        if (i + 1 < count) {
            arguments.insert(arguments.end(), {"-o", "/dev/null"});
        }
    }
    int output[2];
    if (pipe(output) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp("curl", argv.data());
        _exit(127);
    }
    close(output[1]);
    int connections = 0;
    FILE* stream = fdopen(output[0], "r");
    for (int n = 0; fscanf(stream, "%d", &n) == 1;) {
        connections += n;
    }
    fclose(stream);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("curl failed");
    }
    return {cpuSeconds(usage), connections};
}

struct Costs {
    double karvel;  // CPU seconds per request
    double curl;
};

Costs measure(const std::string& url, const std::string& caFile, int count, bool resume) {
    const double karvel = karvelCpuPerRequest(url, caFile, count);
    const CurlRun one = runCurl(url, caFile, 1, resume);
    const CurlRun many = runCurl(url, caFile, count, resume);
    if (many.connections != count) {
        throw std::runtime_error("curl made " + std::to_string(many.connections) +
                                 " connections for " + std::to_string(count) + " requests");
    }
    // The difference between the two runs leaves out curl's start-up, which the client pays
    // once per program rather than once per request, and the first request, whose full
    // handshake gives the session that the others resume.
    return {karvel, (many.cpuSeconds - one.cpuSeconds) / (count - 1)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: karvel_http_bench FULL_URL RESUMED_URL CA_FILE COUNT\n";
        return 2;
    }
    const std::string fullUrl = argv[1];
    const std::string resumedUrl = argv[2];
    const std::string caFile = argv[3];
    const int count = std::atoi(argv[4]);
    if (count < 2) {
        std::cerr << "COUNT must be at least 2\n";
        return 2;
    }
    try {
        karvelCpuPerRequest(fullUrl, caFile, 3);  // warm-up: libraries loaded, pages touched
        const Costs full = measure(fullUrl, caFile, count, false);
        const Costs resumed = measure(resumedUrl, caFile, count, true);
        std::printf("requests: %d of each kind, each on a new connection\n", count);
        std::printf("CPU per request      full handshake   resumed   resumed / full\n");
        std::printf("karvel_http          %11.3f ms  %6.3f ms  %8.2f\n", full.karvel * 1e3,
                    resumed.karvel * 1e3, resumed.karvel / full.karvel);
        std::printf("curl                 %11.3f ms  %6.3f ms  %8.2f\n", full.curl * 1e3,
                    resumed.curl * 1e3, resumed.curl / full.curl);
        std::printf("karvel_http / curl   %11.2f     %6.2f\n", full.karvel / full.curl,
                    resumed.karvel / resumed.curl);
    } catch (const std::exception& error) {
        std::cerr << "benchmark failed: " << error.what() << "\n";
        return 1;
    } catch (const karvel::browser::api::Error& error) {
        std::cerr << "request failed: " << error.message << "\n";
        return 1;
    }
    return 0;
}
