#pragma once

#include <chrono>
#include <functional>
#include <ostream>

namespace karvel {

// The process services the controller uses: sleeping, ending the process, standard output and
// the clock. Tests pass fakes so that they neither wait nor end the test process.
struct ProcessHooks {
    std::function<void(int seconds)> sleep;
    std::function<void(int status)> exit;
    std::ostream* out;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;

    // Sleeps whole seconds, ends the process with std::exit, writes to std::cout, reads the
    // steady clock.
    static ProcessHooks real();
};

}  // namespace karvel
