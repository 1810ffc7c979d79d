/*
 * Wires the hooks to the real thread sleep, process exit, std::cout and steady clock, with lambdas
 * adapting the int arguments.
 */
#include "ProcessHooks.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace karvel {

ProcessHooks ProcessHooks::real() {
    return ProcessHooks{
        [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); },
        [](int status) { std::exit(status); },
        &std::cout,
        std::chrono::steady_clock::now,
    };
}

}  // namespace karvel
