#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AccessLog.h"
#include "Ai.h"
#include "ApiRouter.h"
#include "GameService.h"
#include "GameStore.h"
#include "HttpServer.h"
#include "LogWriter.h"
#include "PurgeScheduler.h"
#include "ServiceMetrics.h"
#include "ServiceOptions.h"
#include "SolveCommand.h"

namespace server = karvel::service::server;

namespace {

// Solving the opening fills the engine's shared table, so that the first Hard move a player asks
// for is as quick as the later ones instead of paying for the whole search.
void warmUpHardAi() {
    std::mt19937_64 rng(0);
    karvel::service::engine::chooseAiMove("00000000111111112222222200000000", 2, std::nullopt,
                                          karvel::service::engine::kHard, rng);
}

// Each connection is a descriptor: allow as many as the system lets this process have.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

server::HttpResponse answer(server::ApiRouter& router, const server::HttpRequest& request) {
    const server::Reply reply = router.route(request.method, request.target, request.body);
    server::HttpResponse response{reply.status, reply.body.dump(), {}};
    if (reply.status >= 500) {
        response.cause = reply.body.value("message", "");
    }
    return response;
}

int serve(const server::ServiceOptions& options) {
    raiseDescriptorLimit();
    std::jthread warmUp(warmUpHardAi);
    // By default one database connection per worker (reads and writes), and one for the purge.
    const std::size_t connections = options.databaseConnections != 0 ? options.databaseConnections
                                                                     : 2 * options.http.workers + 1;
    const std::unique_ptr<server::GameStore> store =
        server::openGameStore(options.database, connections);
    server::GameService games(*store);
    server::ApiRouter router(games);
    std::unique_ptr<server::ServiceMetrics> metrics;
    if (!options.metricsAddress.empty()) {
        metrics = std::make_unique<server::ServiceMetrics>(options.metricsAddress);
    }
    const server::PurgeScheduler purge(*store, options.expiry, std::chrono::hours(1),
                                       metrics.get());
    server::HttpServer http(
        options.http,
        [&router](const server::HttpRequest& request) { return answer(router, request); },
        server::classifyRequest,
        [&router](const server::HttpRequest& request) -> std::optional<server::HttpResponse> {
            std::optional<std::string> body =
                router.routeFromMemory(request.method, request.target);
            if (!body) {
                return std::nullopt;
            }
            return server::HttpResponse{200, std::move(*body), {}};
        },
        server::ServerLog{[&metrics](const server::AccessRecord& record) {
                              server::writeAccessLine(record);
                              if (metrics) {
                                  metrics->observe(record);
                              }
                          },
                          [](const std::string& text) { server::writeEventLine(text); }});
    if (metrics) {
        metrics->watch([&http] { return static_cast<double>(http.openConnections()); },
                       [&http] { return static_cast<double>(http.queuedRequests()); });
        const std::string host =
            options.metricsAddress.substr(0, options.metricsAddress.rfind(':'));
        std::fprintf(stderr, "karvel-service metrics on http://%s:%u/metrics\n", host.c_str(),
                     static_cast<unsigned>(metrics->port()));
    }
    std::fprintf(stderr, "karvel-service listening on %s://%s:%u/api (database %s)\n",
                 http.usesTls() ? "https" : "http", options.http.bindAddress.c_str(),
                 static_cast<unsigned>(http.port()),
                 server::isPostgresUri(options.database) ? "PostgreSQL" : options.database.c_str());
    http.run();
    if (metrics) {
        metrics->watch({}, {});  // a scrape from now on must not reach the server being torn down
    }
    server::flushLog();  // the last requests' lines before the last line
    std::fprintf(stderr, "karvel-service stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail (and the request get its 507), not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const server::CommandLine line =
        server::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    try {
        switch (line.action) {
            case server::CommandLine::Action::help:
                std::cout << server::usageText();
                return 0;
            case server::CommandLine::Action::version:
                std::cout << "karvel-service " << KARVEL_VERSION << '\n';
                return 0;
            case server::CommandLine::Action::invalid:
                std::cerr << "karvel-service: " << line.error << "\n\n" << server::usageText();
                return 2;
            case server::CommandLine::Action::solve:
                return karvel::service::engine::printOpeningSolve(std::cout);
            case server::CommandLine::Action::serve:
                return serve(line.options);
        }
    } catch (const std::exception& failure) {
        std::cerr << "karvel-service: " << failure.what() << '\n';
        return 1;
    }
    return 1;
}
