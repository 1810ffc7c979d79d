#pragma once

#include <string>

#include "server/Api.h"
#include "teaching/Teacher.h"

namespace karvel {

// The id of the game the user named: a short code as the service resolves it, anything else as
// it is. A code that no game has is refused by the service, thrown like any failed request.
std::string lookUpGameId(server::Api& api, const std::string& idOrCode);

// The analysis of a game, or why there is none; never throws.
AnalysisOutcome fetchAnalysis(server::Api& api, const std::string& gameId);

}  // namespace karvel
