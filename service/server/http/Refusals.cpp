/*
 * Each refusal builds its {"message": ...} body once, in a function-local static, and pairs it
 * with a status and an optional cause through refusal(). Only handlerFailed and the two retry
 * refusals carry a cause. For the retry refusals the cause is the wait as text.
 */
#include "Refusals.h"

namespace karvel::service::server {
namespace {

// Each canned body is made once: a flood of refusals must cost no more than the refusals.
HttpResponse refusal(int status, const std::string& body, std::string cause = {}) {
    return {status, body, std::move(cause)};
}

std::string retryCause(std::chrono::seconds retryAfter) {
    // For example, 5 seconds gives "retry after 5 s".
    return "retry after " + std::to_string(retryAfter.count()) + " s";
}

}  // namespace

nlohmann::json errorJson(std::string_view message) {
    return {{"message", message}};
}

namespace refusals {

HttpResponse bodyTooLarge() {
    // A function-local static is built on first use, and its initialization is thread-safe, so
    // concurrent first calls build it once.
    static const std::string text = errorJson("The request body is too large").dump();
    return refusal(413, text);
}

HttpResponse headerTooLarge() {
    static const std::string text = errorJson("The request header is too large").dump();
    return refusal(431, text);
}

HttpResponse malformedRequest() {
    static const std::string text = errorJson("Malformed HTTP request").dump();
    return refusal(400, text);
}

HttpResponse handlerFailed(std::string cause) {
    static const std::string text = errorJson("The service failed to handle the request").dump();
    // The caller's cause, such as an exception's text, goes only into the cause. The client gets
    // the same body for every failure.
    return refusal(500, text, std::move(cause));
}

HttpResponse tooManyRequests(std::chrono::seconds retryAfter) {
    static const std::string text =
        errorJson("Too many requests from this address; retry later").dump();
    return refusal(429, text, retryCause(retryAfter));
}

HttpResponse serviceBusy(std::chrono::seconds retryAfter) {
    static const std::string text = errorJson("The service is busy; retry later").dump();
    return refusal(503, text, retryCause(retryAfter));
}

}  // namespace refusals
}  // namespace karvel::service::server
