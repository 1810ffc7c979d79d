#include "WatchSite.h"

#include <utility>
#include <vector>

#include "Ids.h"
#include "StorageFailure.h"
#include "WebFiles.h"

namespace karvel::service::server {
namespace {

constexpr std::string_view kPagePrefix = "/watch/";
constexpr std::string_view kAssetPrefix = "/assets/";
constexpr std::string_view kGamePlaceholder = "{{game}}";

// The page loads only its own files and talks only to this service; nothing inline runs.
const std::vector<std::pair<std::string, std::string>>& protectiveHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

HttpResponse webResponse(int status, std::string body, std::string_view contentType,
                         std::string cacheControl) {
    HttpResponse response{status, std::move(body), {}};
    response.contentType = std::string(contentType);
    response.cacheControl = std::move(cacheControl);
    response.headers = protectiveHeaders();
    return response;
}

HttpResponse plainText(int status, std::string text) {
    return webResponse(status, std::move(text) + "\n", "text/plain; charset=utf-8", "no-store");
}

const WebFile* fileNamed(std::string_view name) {
    for (const WebFile& file : webFiles()) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

const WebFile* assetAt(std::string_view path) {
    for (const WebFile& file : webFiles()) {
        if (!file.path.empty() && file.path == path) {
            return &file;
        }
    }
    return nullptr;
}

// An asset's URL changes with its bytes, so it is never asked for again.
HttpResponse asset(std::string_view path) {
    const WebFile* file = assetAt(path);
    if (file == nullptr) {
        return plainText(404, "No such file");
    }
    return webResponse(200, std::string(file->body), file->contentType,
                       "public, max-age=31536000, immutable");
}

// No game behind the link (never made, expired, or a mistyped code): a page that says so.
HttpResponse missingPage() {
    const WebFile* file = fileNamed("missing.html");
    return webResponse(404, std::string(file->body), file->contentType, "no-store");
}

HttpResponse watchPage(const std::string& gameId) {
    const WebFile* file = fileNamed("watch.html");
    std::string body(file->body);
    const std::size_t at = body.find(kGamePlaceholder);
    if (at != std::string::npos) {
        body.replace(at, kGamePlaceholder.size(), gameId);
    }
    // Short: the game behind a link may expire.
    return webResponse(200, std::move(body), file->contentType, "max-age=60");
}

}  // namespace

WatchSite::WatchSite(GameService& games) : games_(games) {}

bool WatchSite::serves(std::string_view target) {
    return target.starts_with(kPagePrefix) || target.starts_with(kAssetPrefix);
}

RequestClass WatchSite::classify(std::string_view /*method*/, std::string_view target) {
    if (target.starts_with(kPagePrefix)) {
        // A code is looked up at the pace of the code requests, so that none is guessed at speed.
        const std::string_view game = target.substr(kPagePrefix.size());
        const bool byCode = !isGameId(game.substr(0, game.find_first_of("/?")));
        return {Lane::reads, byCode ? Allowance::costly : Allowance::common, "/watch/{game}", {}};
    }
    return {Lane::network, Allowance::common, "/assets/{file}", {}};
}

HttpResponse WatchSite::answer(const HttpRequest& request) {
    if (request.method != "GET") {
        HttpResponse refused = plainText(405, "This page is only read");
        refused.headers.emplace_back("Allow", "GET");
        return refused;
    }
    const std::string_view target =
        std::string_view(request.target).substr(0, request.target.find('?'));
    if (target.starts_with(kAssetPrefix)) {
        return asset(target);
    }
    std::string_view game = target.substr(kPagePrefix.size());
    if (game.ends_with('/')) {
        game.remove_suffix(1);
    }
    try {
        return page(game);
    } catch (const StorageFailure& failure) {
        HttpResponse unavailable = plainText(failure.status(), failure.message());
        unavailable.cause = failure.what();
        return unavailable;
    }
}

// The game a link names, by its id or by its join code; an unknown game, or anything of another
// form, has none.
HttpResponse WatchSite::page(std::string_view game) {
    std::string gameId(game);
    if (!isGameId(gameId)) {
        const Reply byCode = games_.resolveCode(gameId);
        if (byCode.status != 200) {
            return missingPage();
        }
        gameId = byCode.body.value("id", "");
    }
    if (games_.get(gameId).status != 200) {
        return missingPage();
    }
    return watchPage(gameId);
}

}  // namespace karvel::service::server
