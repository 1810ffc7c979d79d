#pragma once

#include <chrono>
#include <functional>

namespace karvel {

// What the controller does while the user thinks at a question: the display calls `beat` whenever
// `every` has passed without a key, and then goes on waiting, its question as it was.
struct Pulse {
    std::chrono::milliseconds every{0};
    std::function<void()> beat;
};

}  // namespace karvel
