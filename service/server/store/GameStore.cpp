/*
 * Gives the wall-clock time in Unix seconds, and the default findInMemory, which holds no game in
 * memory.
 */
#include "GameStore.h"

#include <chrono>

namespace karvel::service::server {

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<const GameRecord> GameStore::findInMemory(const std::string&) {
    return nullptr;
}

}  // namespace karvel::service::server
