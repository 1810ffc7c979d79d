#pragma once

#include <string>

namespace karvel::terminal::play {

// The programs under test: this build's client and service, unless KARVEL_PLAY_CLIENT and
// KARVEL_PLAY_SERVICE in the environment name others (the package test's unpacked programs).
std::string clientProgram();
std::string serviceProgram();

}  // namespace karvel::terminal::play
