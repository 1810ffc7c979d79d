#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "HttpMessage.h"

namespace karvel::service::server {

// The body of every refusal the service gives, from the transport and from the game API alike:
// {"message": ...}.
nlohmann::json errorJson(std::string_view message);

// The answers the server gives by itself, without the handler.
namespace refusals {

HttpResponse bodyTooLarge();                    // 413
HttpResponse headerTooLarge();                  // 431
HttpResponse malformedRequest();                // 400: not HTTP as this server reads it
HttpResponse handlerFailed(std::string cause);  // 500
HttpResponse tooManyRequests(std::chrono::seconds retryAfter);  // 429
HttpResponse serviceBusy(std::chrono::seconds retryAfter);      // 503: a lane's queue is full

}  // namespace refusals
}  // namespace karvel::service::server
