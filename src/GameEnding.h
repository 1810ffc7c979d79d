#pragma once

#include <cstdint>

#include "Board.h"
#include "Display.h"
#include "server/GameRecord.h"

namespace karvel {

// Why and how the game of a final reply ended, as `team` sees it (0: someone watching): who left
// or was claimed against, who was stuck, and the islands of the final board.
GameEnd readGameEnd(const server::GameRecord& game, const Board& board, std::int32_t team);

// The final scores of the board, team 2 first.
Scores finalScores(const Board& board);

}  // namespace karvel
