/*
 * Turns RequestOptions calls into HttpRequest objects for HttpClient, and turns the client's
 * handler calls back into the options' callbacks. Each verb goes through send, which copies the
 * URL and time limit, and the data for verbs that carry a body. processRequest then wires the
 * headers and the three handlers around one ApiResponse that all of them share. client_.send runs
 * the whole exchange before it returns, so the handlers' reference to options never outlives the
 * call.
 */
#include "browser/api/HttpApi.h"

#include "browser/api/Error.h"

namespace karvel::browser::api {

// KARVEL_CA_FILE is fixed at build time, and the empty nameServers means the system's resolver
// configuration.
HttpApi::HttpApi()
    : HttpApi(HttpSettings{.caFile = KARVEL_CA_FILE,
                           .timeout = std::chrono::seconds(10),
                           .limits = {},
                           .nameServers = {}}) {}

HttpApi::HttpApi(HttpSettings settings) : client_(std::move(settings)) {}

void HttpApi::get(const RequestOptions& options) {
    send("GET", false, options);
}

void HttpApi::post(const RequestOptions& options) {
    send("POST", true, options);
}

// The verbs nobody calls yet go out like their nearest kin: PUT and PATCH carry the body as
// POST does, DELETE carries none, as GET.
void HttpApi::put(const RequestOptions& options) {
    send("PUT", true, options);
}

void HttpApi::patch(const RequestOptions& options) {
    send("PATCH", true, options);
}

void HttpApi::delete_(const RequestOptions& options) {
    send("DELETE", false, options);
}

void HttpApi::send(const char* method, bool withBody, const RequestOptions& options) {
    HttpRequest http;
    http.method = method;
    http.url = options.url;
    http.timeLimit = options.timeLimit;
    // GET and DELETE leave hasBody false, so neither a body nor a Content-Length line is written,
    // even when options.data is set.
    if (withBody) {
        http.hasBody = true;
        http.body = options.data;
    }
    processRequest(http, options);
    client_.send(http);
}

void HttpApi::addHeaders(HttpRequest& http, const RequestOptions& options) {
    if (!options.headers) {
        return;
    }
    for (const auto& [name, values] : *options.headers) {
        for (const std::string& value : values) {
            http.headers.emplace_back(name, value);
        }
    }
}

std::function<void(int)> HttpApi::handleStatus(HttpRequest& http,
                                               const std::shared_ptr<ApiResponse>& response) {
    // The status lands in the shared record before onData or onError runs. Both the ApiResponse
    // handed to callbacks and a thrown Error carry it, and it stays 0 when the exchange failed
    // before any status line.
    http.onStatus = [response](int status) { response->status = status; };
    return http.onStatus;
}

std::function<void(const std::string&)> HttpApi::handleData(
    HttpRequest& http, const RequestOptions& options,
    const std::shared_ptr<ApiResponse>& response) {
    // A missing onResponse throws std::bad_function_call out of the request.
    http.onData = [&options, response](const std::string& body) {
        response->data = body;
        options.onResponse(*response);
    };
    return http.onData;
}

std::function<void(const std::string&, const std::string&)> HttpApi::handleError(
    HttpRequest& http, const RequestOptions& options,
    const std::shared_ptr<ApiResponse>& response) {
    // An error status's Retry-After comes before the error, and goes with it.
    auto retryAfter = std::make_shared<std::optional<std::chrono::seconds>>();
    http.onRetryAfter = [retryAfter](std::chrono::seconds wait) { *retryAfter = wait; };
    http.onError = [&options, response, retryAfter](const std::string& failure,
                                                    const std::string& body) {
        // retryAfter holds what onRetryAfter stored just before this call. onReject sees only the
        // failure text in data; the reply body and Retry-After reach only the thrown Error.
        Error error(response->status, failure, body, *retryAfter);
        response->data = failure;
        if (!options.onReject) {
            throw error;
        }
        options.onReject(*response);
    };
    return http.onError;
}

void HttpApi::processRequest(HttpRequest& http, const RequestOptions& options) {
    addHeaders(http, options);
    const auto response = std::make_shared<ApiResponse>();
    handleStatus(http, response);
    handleError(http, options, response);
    handleData(http, options, response);
}

}  // namespace karvel::browser::api
