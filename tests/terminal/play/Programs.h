#pragma once

#include <string>

namespace karvel::terminal::play {

// The programs under test: this build's client and service, unless the environment names others
// in KARVEL_PLAY_CLIENT and KARVEL_PLAY_SERVICE (the package test plays with the unpacked packages).
std::string clientProgram();
std::string serviceProgram();

}  // namespace karvel::terminal::play
