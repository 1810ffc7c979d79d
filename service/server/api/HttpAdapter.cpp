/*
 * Adapts the router to the HTTP server's handlers. One turns every routed Reply into a response;
 * the other gives a 200 only when the router can make the body from memory, and otherwise gives
 * nothing.
 */
#include "HttpAdapter.h"

namespace karvel::service::server {

HttpResponse toHttpResponse(const Reply& reply) {
    HttpResponse response{reply.status, reply.body.dump(), {}};
    response.cacheControl = reply.cacheControl;
    // Only a 5xx passes its message on as the cause; a body without "message" gives an empty
    // cause.
    if (reply.status >= 500) {
        response.cause = reply.body.value("message", "");
    }
    return response;
}

RequestHandler requestHandler(ApiRouter& router) {
    return [&router](const HttpRequest& request) { return toHttpResponse(router.route(request)); };
}

MemoryHandler memoryHandler(ApiRouter& router) {
    return [&router](const HttpRequest& request) -> std::optional<HttpResponse> {
        std::optional<std::string> body = router.routeFromMemory(request);
        if (!body) {
            return std::nullopt;
        }
        return HttpResponse{200, std::move(*body), {}};
    };
}

}  // namespace karvel::service::server
