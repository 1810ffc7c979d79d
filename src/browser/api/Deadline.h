#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "browser/api/TransportError.h"

namespace karvel::browser::api {

// The end of the time allowed for one network step, with the failure text reported when it
// passes. One deadline covers a whole step (every read of a reply, say), so a peer that
// trickles bytes cannot stretch the step.
class Deadline {
public:
    Deadline(std::chrono::milliseconds budget, std::string failureText)
        : end_(std::chrono::steady_clock::now() + budget), failureText_(std::move(failureText)) {}

    // Milliseconds left, rounded up, 0 once passed: the time-out for one poll().
    int remainingMilliseconds() const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    // The first of parts equal shares of the time left, with the same failure text.
    Deadline share(std::size_t parts) const {
        Deadline part(*this);
        const auto now = std::chrono::steady_clock::now();
        if (end_ > now) {
            part.end_ = now + (end_ - now) / parts;
        }
        return part;
    }

    [[noreturn]] void fail() const { throw TransportError(failureText_); }

    // Fails once the deadline has passed. Called before every read and write, not only when
    // one would block: a peer that always has bytes ready must not outlast the step.
    void check() const {
        if (std::chrono::steady_clock::now() >= end_) {
            fail();
        }
    }

private:
    std::chrono::steady_clock::time_point end_;
    std::string failureText_;
};

}  // namespace karvel::browser::api
