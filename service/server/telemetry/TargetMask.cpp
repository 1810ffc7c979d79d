#include "TargetMask.h"

#include <array>
#include <cctype>

namespace karvel::service::server {
namespace {

// The paths that carry a player id or a join code end with it, after one of these; a watch link
// ends with a game id or a join code.
constexpr std::array<std::string_view, 7> kBeforeSecret = {
    "/pass/", "/leave/", "/hint/", "/presence/", "/claim/", "/code/", "/watch/"};

constexpr std::size_t kIdDigits = 32;  // a player id's, and a game id's without its hyphens

bool inIdRun(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '-';
}

}  // namespace

std::string withIdsMasked(std::string_view text) {
    std::string masked;
    masked.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (!inIdRun(text[at])) {
            masked.push_back(text[at++]);
            continue;
        }
        std::size_t end = at;
        std::size_t digits = 0;
        for (; end < text.size() && inIdRun(text[end]); ++end) {
            digits += text[end] == '-' ? 0 : 1;
        }
        if (digits >= kIdDigits) {
            masked.push_back('-');
        } else {
            masked.append(text.substr(at, end - at));
        }
        at = end;
    }
    return masked;
}

std::string loggableTarget(std::string_view target) {
    for (const std::string_view before : kBeforeSecret) {
        const std::size_t found = target.find(before);
        if (found != std::string_view::npos) {
            return withIdsMasked(target.substr(0, found)) + std::string(before) + "-";
        }
    }
    return withIdsMasked(target);
}

}  // namespace karvel::service::server
