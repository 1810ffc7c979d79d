#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "browser/api/Error.h"

namespace karvel::server {

// The longest wait a refused poll is waited out; a service asking for more is treated as out
// of reach.
inline constexpr std::chrono::seconds kLongestPollWait{30};

// How long to wait before polling again after `failure`: for a poll refused for the moment
// (429 or 503) with a "Retry-After" of at most kLongestPollWait, that wait, a second at least;
// nullopt for any other failure.
std::optional<std::chrono::seconds> pollRetryWait(const browser::api::Error& failure);

// Runs `poll`, which only reads the game. A refusal that says when to come back is waited out
// with `sleep` (seconds) and passes; the next poll goes on with the game. Every other failure
// passes out. Requests that change a game are never repeated this way: the service may have
// done them.
void pollPatiently(const std::function<void()>& poll, const std::function<void(int)>& sleep);

}  // namespace karvel::server
