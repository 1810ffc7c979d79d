#include "TargetMask.h"

namespace karvel::service::server {

// The only path that carries a player id is the pass endpoint's, which ends with it.
std::string loggableTarget(std::string_view target) {
    const std::size_t pass = target.find("/pass/");
    if (pass == std::string_view::npos) {
        return std::string(target);
    }
    return std::string(target.substr(0, pass)) + "/pass/-";
}

}  // namespace karvel::service::server
