#pragma once

#include <optional>
#include <string>

#include "GameState.h"
#include "Position.h"

namespace karvel::service::engine {

// The state in which `team` is to move on `boardText` (32 characters "0"/"1"/"2", row "A"
// first), mid-chain from `chainFrom` when set, as a request to the AI or for a hint gives it.
// Throws std::invalid_argument unless team is 1 or 2, each team has at most 8 pieces, the chain
// square is on the board and holds a piece of team, and team has a legal jump (from chainFrom
// when set).
GameState checkedRequestState(const std::string& boardText, Piece team,
                              std::optional<Position> chainFrom);

}  // namespace karvel::service::engine
