#pragma once

#include <string>
#include <vector>

#include "GameStep.h"

namespace karvel {

// Steps in the menus' square names: "2C to 4A to 6C" for a chain of jumps, ", Pass" appended
// when it ends with a pass, "Pass" alone for a pass.
std::string stepsText(const std::vector<GameStep>& steps);

}  // namespace karvel
