#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "browser/api/Connection.h"
#include "browser/api/HttpRequest.h"
#include "browser/api/HttpSettings.h"
#include "browser/api/ResponseParser.h"
#include "browser/api/TlsConnection.h"
#include "browser/api/TrustAnchors.h"
#include "browser/api/Url.h"

namespace karvel::browser::api {

using StepTime = std::function<std::chrono::milliseconds()>;

// Performs HTTP/1.1 exchanges, one new connection each, over TCP for "http://" URLs and URLs
// without a scheme and over TLS for "https://" ones. The TLS session of each server (host and
// port) is kept in memory and offered on the next connection to it, so that one costs no
// certificate check or key exchange when the server resumes it.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings) : settings_(std::move(settings)) {}

    // Sends request and reports through its handlers: onStatus once the reply's headers are
    // read, then exactly one of onData (a status from 200 to 399, with the body) or onError
    // (with the failure text, "Http Error #" and the status for any other status, then with the
    // reply's body, which may say why). Whatever a handler throws passes out. A failed request
    // drops the server's session.
    void send(const HttpRequest& request);

private:
    // The reply, or the failure text of an exchange that went wrong before a whole reply came.
    std::variant<HttpReply, std::string> exchange(const HttpRequest& request, const Url& url);
    // anchors is null for plain TCP; for TLS it must outlive the connection. stepTime gives the
    // time each network step may take.
    std::unique_ptr<Connection> connect(const Url& url, const StepTime& stepTime,
                                        const TrustAnchors* anchors);

    HttpSettings settings_;
    // By "host:port": the session of the last handshake with that server.
    std::map<std::string, TlsConnection::SavedSession> sessions_;
};

}  // namespace karvel::browser::api
