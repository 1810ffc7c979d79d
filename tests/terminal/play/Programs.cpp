/*
 * Picks the client and service programs to run, letting a non-empty environment variable replace
 * this build's path.
 */
#include "Programs.h"

#include <cstdlib>

namespace karvel::terminal::play {

namespace {

// An unset or empty variable falls back to `builtIn`.
std::string fromEnvironment(const char* name, const char* builtIn) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : builtIn;
}

}  // namespace

std::string clientProgram() {
    return fromEnvironment("KARVEL_PLAY_CLIENT", KARVEL_TEST_CLIENT);
}

std::string serviceProgram() {
    return fromEnvironment("KARVEL_PLAY_SERVICE", KARVEL_TEST_SERVICE);
}

}  // namespace karvel::terminal::play
