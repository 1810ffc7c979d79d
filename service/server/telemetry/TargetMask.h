#pragma once

#include <string>
#include <string_view>

namespace karvel::service::server {

// The target as fit for a log: player ids in paths are secrets and are masked.
std::string loggableTarget(std::string_view target);

}  // namespace karvel::service::server
