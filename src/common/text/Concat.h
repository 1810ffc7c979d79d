#pragma once

#include <string>
#include <string_view>

namespace karvel::common::text {

// Joins texts into one string. Used instead of a chain of operator+ that starts with a literal
// and a temporary string: GCC 12 at -O3 takes that for overlapping copies (-Wrestrict).
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string text;
    text.reserve((std::string_view(parts).size() + ...));
    (text.append(parts), ...);
    return text;
}

}  // namespace karvel::common::text
