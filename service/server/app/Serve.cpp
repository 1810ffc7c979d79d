#include "Serve.h"

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "AccessLog.h"
#include "AccessSummary.h"
#include "Ai.h"
#include "ApiRouter.h"
#include "GameService.h"
#include "HttpAdapter.h"
#include "HttpServer.h"
#include "LogWriter.h"
#include "OpenGameStore.h"
#include "PurgeScheduler.h"
#include "ServiceMetrics.h"
#include "WatchSite.h"
#include "common/text/Concat.h"

namespace karvel::service::server {
namespace {

// Solving the opening fills the engine's shared table, so that the first Hard move a player asks
// for is as quick as the later ones instead of paying for the whole search.
void warmUpHardAi() {
    std::mt19937_64 rng(0);
    engine::chooseAiMove("00000000111111112222222200000000", 2, std::nullopt, engine::kHard, rng);
}

// Each connection is a descriptor: allow as many as the system lets this process have.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

ServerLog serverLog(ServiceMetrics* metrics, AccessSummary& summary) {
    return {[metrics, &summary](const AccessRecord& record) {
                // One reading of the clock for the line's stamp and the second it is charged to.
                const std::time_t second =
                    std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
                if (!summary.absorb(record, second)) {
                    writeAccessLine(record, second);
                }
                if (metrics != nullptr) {
                    metrics->observe(record);
                }
            },
            [](const std::string& text) { writeEventLine(text); }};
}

// The API, and beside it the watch page and its files.
RequestHandler siteHandler(ApiRouter& router, WatchSite& site) {
    return [api = requestHandler(router), &site](const HttpRequest& request) {
        return WatchSite::serves(request.target) ? site.answer(request) : api(request);
    };
}

RequestClass classifySiteRequest(std::string_view method, std::string_view target) {
    return WatchSite::serves(target) ? WatchSite::classify(method, target)
                                     : classifyRequest(method, target);
}

}  // namespace

int serve(const ServiceOptions& options) {
    raiseDescriptorLimit();
    std::jthread warmUp(warmUpHardAi);
    // By default one database connection per worker (reads and writes), and one for the purge.
    const std::size_t connections = options.databaseConnections != 0 ? options.databaseConnections
                                                                     : 2 * options.http.workers + 1;
    const std::unique_ptr<GameStore> store = openGameStore(options.database, connections);
    GameService games(*store, options.presence);
    ApiRouter router(games);
    WatchSite site(games);
    std::unique_ptr<ServiceMetrics> metrics;
    if (!options.metricsAddress.empty()) {
        metrics = std::make_unique<ServiceMetrics>(options.metricsAddress);
    }
    const PurgeScheduler purge(*store, options.expiry, std::chrono::hours(1), metrics.get());
    AccessSummary summary;
    HttpServer http(options.http, siteHandler(router, site), classifySiteRequest,
                    memoryHandler(router), serverLog(metrics.get(), summary));
    if (metrics) {
        metrics->watch([&http] { return static_cast<double>(http.openConnections()); },
                       [&http] { return static_cast<double>(http.queuedRequests()); });
        const std::string host =
            options.metricsAddress.substr(0, options.metricsAddress.rfind(':'));
        writeEventLine(common::text::concat("metrics on http://", host, ":",
                                            std::to_string(metrics->port()), "/metrics"));
    }
    writeEventLine(common::text::concat(
        "listening on ", http.usesTls() ? "https" : "http", "://", options.http.bindAddress, ":",
        std::to_string(http.port()), "/api (database ",
        isPostgresUri(options.database) ? "PostgreSQL" : options.database, ")"));
    http.run();
    if (metrics) {
        metrics->watch({}, {});  // a scrape from now on must not reach the server being torn down
    }
    summary.flush();
    writeEventLine("stopped");
    flushLog();
    return 0;
}

}  // namespace karvel::service::server
