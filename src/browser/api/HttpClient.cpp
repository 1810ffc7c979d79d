/*
 * Runs one HTTP exchange per send: parse the URL, build the request bytes, resolve and connect
 * (with TLS when the URL asks for it), send, then read the reply. Each network step runs under its
 * own Deadline, whose length comes from a StepTime. exchange turns transport failures into failure
 * text, and send turns the outcome into exactly one call of onData or onError. The per-server TLS
 * session map is filled after each handshake and cleared for that server after any failure.
 */
#include "browser/api/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "browser/api/RequestWriter.h"
#include "browser/api/Resolver.h"
#include "browser/api/TcpConnection.h"
#include "browser/api/TransportError.h"

namespace karvel::browser::api {

namespace {

std::string placeOf(const Url& url) {
    return url.host + ":" + std::to_string(url.port);
}

// The time each network step is allowed: the settings' time, and for a request with a limit of
// its own no more than what is left of it, so that the whole exchange ends within the limit.
StepTime stepTimeFor(const HttpRequest& request, const HttpSettings& settings) {
    if (!request.timeLimit) {
        return [timeout = settings.timeout] { return timeout; };
    }
    const auto end = std::chrono::steady_clock::now() + *request.timeLimit;
    // stepTime is called as each step starts. With a 3 s limit and a 10 s timeout, the first step
    // gets 3000 ms, a step starting 2.5 s in gets 500 ms, and after the limit every step gets 0,
    // so its deadline fails at the first check.
    return [end, timeout = settings.timeout] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        return std::clamp(left, std::chrono::milliseconds(0), timeout);
    };
}

}  // namespace

std::unique_ptr<Connection> HttpClient::connect(const Url& url, const StepTime& stepTime,
                                                const TrustAnchors* anchors) {
    const std::string place = placeOf(url);
    // One deadline for the name lookup and every connection attempt.
    const Deadline connecting(stepTime(), "Timed out connecting on " + place);
    const std::vector<Address> addresses =
        resolve(url.host, url.port, settings_.nameServers, connecting);
    auto tcp = std::make_unique<TcpConnection>(addresses, place, connecting);
    if (anchors == nullptr) {
        return tcp;
    }
    // The handshake gets a fresh deadline of its own. A stored session for this server is offered
    // through a pointer into sessions_, and the map is not changed until the handshake is over.
    const Deadline handshaking(stepTime(), "Timed out in the TLS handshake with " + place);
    const auto kept = sessions_.find(place);
    auto tls = std::make_unique<TlsConnection>(std::move(tcp), url.host, *anchors, handshaking,
                                               kept == sessions_.end() ? nullptr : &kept->second);
    TlsConnection::SavedSession session = tls->session();
    // An empty session leaves nothing to offer next time, so any older entry for this server is
    // dropped.
    if (session.empty()) {
        sessions_.erase(place);
    } else {
        sessions_[place] = std::move(session);
    }
    return tls;
}

std::variant<HttpReply, std::string> HttpClient::exchange(const HttpRequest& request,
                                                          const Url& url) {
    const StepTime stepTime = stepTimeFor(request, settings_);
    try {
        const std::string bytes = writeRequest(
            request.method, url.host, url.path, request.headers,
            request.hasBody ? std::optional<std::string_view>(request.body) : std::nullopt);
        // Read before connecting, so a bad trust file costs no connection.
        const auto anchors = url.tls ? std::make_unique<TrustAnchors>(settings_.caFile) : nullptr;
        const std::unique_ptr<Connection> connection = connect(url, stepTime, anchors.get());
        // Sending has its own deadline, and a second one covers every read of the reply.
        connection->send(bytes, Deadline(stepTime(), "Timed out sending the request"));
        const Deadline receiving(stepTime(), "Timed out receiving the reply");
        ConnectionSource source(*connection, receiving);
        return readResponse(source, request.onStatus, settings_.limits);
    } catch (const TransportError& error) {
        return std::string(error.what());
    }
}

void HttpClient::send(const HttpRequest& request) {
    const std::optional<Url> url = parseUrl(request.url);
    if (!url) {
        request.onError("Invalid URL", "");
        return;
    }
    auto outcome = exchange(request, *url);
    const auto* reply = std::get_if<HttpReply>(&outcome);
    // A 3xx reply counts as success here: its body goes to onData and the redirect is not
    // followed.
    if (reply != nullptr && reply->status >= 200 && reply->status < 400) {
        request.onData(reply->body);
        return;
    }
    // Whatever went wrong, the next connection to this server starts afresh.
    sessions_.erase(placeOf(*url));
    if (reply == nullptr) {
        request.onError(std::get<std::string>(outcome), "");
        return;
    }
    if (reply->retryAfter && request.onRetryAfter) {
        request.onRetryAfter(*reply->retryAfter);
    }
    request.onError("Http Error #" + std::to_string(reply->status), reply->body);
}

}  // namespace karvel::browser::api
