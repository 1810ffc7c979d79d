#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace karvel::bench {

// Prints the count and the median, p90, p99 and largest of the times in milliseconds.
inline void reportLatency(const char* what, std::vector<double> millis) {
    if (millis.empty()) {
        std::printf("%-34s n=0\n", what);
        return;
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double fraction) {
        return millis[static_cast<std::size_t>(fraction * static_cast<double>(millis.size() - 1))];
    };
    std::printf("%-34s n=%-5zu median %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", what,
                millis.size(), at(0.5), at(0.9), at(0.99), millis.back());
}

}  // namespace karvel::bench
