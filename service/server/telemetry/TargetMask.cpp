#include "TargetMask.h"

#include <array>

namespace karvel::service::server {

// The paths that carry a player id end with it, after one of these.
constexpr std::array<std::string_view, 3> kBeforePlayerId = {"/pass/", "/leave/", "/hint/"};

std::string loggableTarget(std::string_view target) {
    for (const std::string_view before : kBeforePlayerId) {
        const std::size_t found = target.find(before);
        if (found != std::string_view::npos) {
            return std::string(target.substr(0, found + before.size())) + "-";
        }
    }
    return std::string(target);
}

}  // namespace karvel::service::server
