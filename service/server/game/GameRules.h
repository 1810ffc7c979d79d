#pragma once

#include <cstdint>
#include <string>

#include "GameRecord.h"
#include "Position.h"
#include "Rejection.h"

namespace karvel::service::server {

// The rules of play as the service enforces them, on a record held in memory. Each operation
// either changes the record and gives no rejection, or leaves it as it was.

GameRecord openGame(std::string id, Piece creatorTeam, std::string creatorPlayer);

// The team whose seat the player id holds, or 0; compared in constant time.
Piece teamOfPlayer(const GameRecord& game, const std::string& playerId);

// Takes the free seat for a person; gives the team taken through `team`. A game its creator
// cancelled is refused with a message saying so.
Outcome seatSecondPlayer(GameRecord& game, const std::string& playerId, Piece& team);
Outcome seatAi(GameRecord& game);

// One jump by `team`. After it the same team stays to move while that piece can jump on.
Outcome applyJump(GameRecord& game, Piece team, const Move& move);
// Ends a chain of jumps early.
Outcome passTurn(GameRecord& game, Piece team);
// Ends a game between two people because `team`'s player left it: a forfeit in play, a
// cancellation while it waits for its second player.
Outcome leaveGame(GameRecord& game, Piece team);
// Ends a game between two people in play, on the opponent's turn, once the opponent has not
// been heard from for `abandonAfter` seconds at `now`; records the opponent's team as the one
// that abandoned it.
Outcome claimAbandoned(GameRecord& game, Piece claimer, std::int64_t now,
                       std::int64_t abandonAfter);

// A check made before asking the AI for a jump, so a refusal costs no search.
Outcome checkAiMayMove(const GameRecord& game, Piece requesterTeam);
// A check that the human player of a game against the AI may ask for a hint now.
Outcome checkHintAllowed(const GameRecord& game, Piece requesterTeam);
// A check that the game's analysis may be shown: a game against the AI at any time, any game
// once it is over, and only when its steps were recorded, all of them.
Outcome checkAnalysisAllowed(const GameRecord& game);
// A check that the game's steps were recorded, for a game made before they were.
Outcome checkStepsRecorded(const GameRecord& game);

}  // namespace karvel::service::server
