#include "browser/api/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "browser/api/Connection.h"
#include "browser/api/RequestWriter.h"
#include "browser/api/Resolver.h"
#include "browser/api/ResponseParser.h"
#include "browser/api/TcpConnection.h"
#include "browser/api/TlsConnection.h"
#include "browser/api/TransportError.h"
#include "browser/api/TrustAnchors.h"
#include "browser/api/Url.h"

namespace karvel::browser::api {

namespace {

using StepTime = std::function<std::chrono::milliseconds()>;

// The time each network step is allowed: the settings' time, and for a request with a limit of
// its own no more than what is left of it, so that the whole exchange ends within the limit.
StepTime stepTimeFor(const HttpRequest& request, const HttpSettings& settings) {
    if (!request.timeLimit) {
        return [timeout = settings.timeout] { return timeout; };
    }
    const auto end = std::chrono::steady_clock::now() + *request.timeLimit;
    return [end, timeout = settings.timeout] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        return std::clamp(left, std::chrono::milliseconds(0), timeout);
    };
}

// anchors is null for plain TCP; for TLS it must outlive the connection.
std::unique_ptr<Connection> connect(const Url& url, const HttpSettings& settings,
                                    const StepTime& stepTime, const TrustAnchors* anchors) {
    const std::string place = url.host + ":" + std::to_string(url.port);
    // One deadline for the name lookup and every connection attempt.
    const Deadline connecting(stepTime(), "Timed out connecting on " + place);
    const std::vector<Address> addresses =
        resolve(url.host, url.port, settings.nameServers, connecting);
    auto tcp = std::make_unique<TcpConnection>(addresses, place, connecting);
    if (anchors == nullptr) {
        return tcp;
    }
    const Deadline handshaking(stepTime(), "Timed out in the TLS handshake with " + place);
    return std::make_unique<TlsConnection>(std::move(tcp), url.host, *anchors, handshaking);
}

// The reply, or the failure text of an exchange that went wrong before a whole reply came.
std::variant<HttpReply, std::string> exchange(const HttpRequest& request,
                                              const HttpSettings& settings) {
    const StepTime stepTime = stepTimeFor(request, settings);
    try {
        const std::optional<Url> url = parseUrl(request.url);
        if (!url) {
            return std::string("Invalid URL");
        }
        const std::string bytes = writeRequest(
            request.method, url->host, url->path, request.headers,
            request.hasBody ? std::optional<std::string_view>(request.body) : std::nullopt);
        // Read before connecting, so a bad trust file costs no connection.
        const auto anchors = url->tls ? std::make_unique<TrustAnchors>(settings.caFile) : nullptr;
        const std::unique_ptr<Connection> connection =
            connect(*url, settings, stepTime, anchors.get());
        connection->send(bytes, Deadline(stepTime(), "Timed out sending the request"));
        const Deadline receiving(stepTime(), "Timed out receiving the reply");
        ConnectionSource source(*connection, receiving);
        return readResponse(source, request.onStatus, settings.limits);
    } catch (const TransportError& error) {
        return std::string(error.what());
    }
}

}  // namespace

void HttpClient::send(const HttpRequest& request) const {
    auto outcome = exchange(request, settings_);
    if (const auto* failure = std::get_if<std::string>(&outcome)) {
        request.onError(*failure, "");
        return;
    }
    const HttpReply& reply = std::get<HttpReply>(outcome);
    if (reply.status < 200 || reply.status >= 400) {
        request.onError("Http Error #" + std::to_string(reply.status), reply.body);
        return;
    }
    request.onData(reply.body);
}

}  // namespace karvel::browser::api
