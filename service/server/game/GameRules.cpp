/*
 * Enforces the rules of play on a GameRecord held in memory: the public operations check the
 * phase, the turn and the seat, and then either change the record or return a Rejection without
 * touching it. Each successful change bumps `version` once through `changed`, and each jump or
 * pass is also appended to `history` when the game has one. `historyMatchesVersion` relies on that
 * pairing: seating, leaving and claiming bump the version without a step. `endTurn` is shared by
 * jumps and passes, and it ends the game when the team coming to move has no jump.
 */
#include "GameRules.h"

#include <utility>

#include "Board.h"
#include "Ids.h"

namespace karvel::service::server {
namespace {

// Wraps the status and message as an engaged Outcome, which every caller returns unchanged.
Outcome refuse(int status, std::string message) {
    return Rejection{status, std::move(message)};
}

// Waiting and ended games are both refused with 409; only an inPlay game passes.
Outcome checkInPlay(const GameRecord& game) {
    if (game.state == GamePhase::waiting) {
        return refuse(409, "The game is still waiting for its second player");
    }
    if (game.state == GamePhase::ended) {
        return refuse(409, "The game is over");
    }
    return std::nullopt;
}

// Checks the phase before the turn, so a finished game reports "over" rather than "not this
// player's turn".
Outcome checkTurn(const GameRecord& game, Piece team) {
    if (auto refusal = checkInPlay(game)) {
        return refusal;
    }
    if (game.currentPlayer != team) {
        return refuse(409, "It is not this player's turn");
    }
    return std::nullopt;
}

// Hands the move to the other team; a team without any jump at the start of its turn ends the game.
void endTurn(GameRecord& game, const Board& board) {
    // The chain is cleared before the switch, so the next team may start from any of its pieces.
    // If that team has no jump, the game ends with `currentPlayer` still naming it.
    game.chainFrom.reset();
    game.currentPlayer = opposingTeamOf(game.currentPlayer);
    if (!board.hasAnyMoreMoves(game.currentPlayer)) {
        game.state = GamePhase::ended;
    }
}

// Called exactly once by each operation that succeeds, after every other field has been set.
void changed(GameRecord& game) {
    ++game.version;
}

// Games made before steps were recorded go on without a history.
void record(GameRecord& game, const engine::Step& step) {
    if (game.history) {
        game.history->push_back(step);
    }
}

// Every change but the second seat, a leave and a claim is one recorded step. A history that
// counts otherwise missed steps, e.g. written by an older instance during an upgrade.
bool historyMatchesVersion(const GameRecord& game) {
    // The `history` dereference requires a recorded history; `checkStepsRecorded` tests for one
    // before calling here. Example: a seated game with 5 jumps and 1 pass has version 7 and 1
    // unrecorded change, so 6 steps match.
    const bool seated = game.aiTeam != 0 || (!game.playerOne.empty() && !game.playerTwo.empty());
    const std::int64_t unrecorded =
        (seated ? 1 : 0) + (game.leftTeam != 0 ? 1 : 0) + (game.abandonedTeam != 0 ? 1 : 0);
    return static_cast<std::int64_t>(game.history->size()) == game.version - unrecorded;
}

// A game ended before anyone took its second seat was cancelled by its creator.
Outcome checkSeatFree(const GameRecord& game) {
    // A leave while waiting ends the game with one seat still empty, and that is what marks a
    // cancellation here. A game with an AI team counts as full.
    const bool bothTaken = game.aiTeam != 0 || (!game.playerOne.empty() && !game.playerTwo.empty());
    if (game.state == GamePhase::ended && !bothTaken) {
        return refuse(409, "The game was cancelled by its creator");
    }
    if (game.state != GamePhase::waiting) {
        return refuse(409, "The game already has two players");
    }
    return std::nullopt;
}

}  // namespace

// Any creatorTeam other than 1 takes seat two. The empty history that is emplaced makes the new
// game record its steps, and the version stays 0.
GameRecord openGame(std::string id, Piece creatorTeam, std::string creatorPlayer) {
    GameRecord game;
    game.id = std::move(id);
    (creatorTeam == 1 ? game.playerOne : game.playerTwo) = std::move(creatorPlayer);
    game.board = Board::newGame().toString();
    game.state = GamePhase::waiting;
    game.currentPlayer = 2;  // X opens
    game.history.emplace();
    return game;
}

Piece teamOfPlayer(const GameRecord& game, const std::string& playerId) {
    // Both seats are always compared, so the time taken tells nothing about either secret.
    const bool one = !game.playerOne.empty() && sameSecret(game.playerOne, playerId);
    // When both seats hold the same id, seat one wins.
    const bool two = !game.playerTwo.empty() && sameSecret(game.playerTwo, playerId);
    return one ? 1 : (two ? 2 : 0);
}

Outcome seatSecondPlayer(GameRecord& game, const std::string& playerId, Piece& team) {
    if (auto refusal = checkSeatFree(game)) {
        return refusal;
    }
    // The creator holds one seat, so the empty one is the free one; an empty playerOne gives team
    // 1.
    team = game.playerOne.empty() ? 1 : 2;
    (team == 1 ? game.playerOne : game.playerTwo) = playerId;
    game.state = GamePhase::inPlay;
    changed(game);
    return std::nullopt;
}

Outcome seatAi(GameRecord& game) {
    if (auto refusal = checkSeatFree(game)) {
        return refusal;
    }
    // The AI takes whichever seat the creator left empty, as a person would.
    game.aiTeam = game.playerOne.empty() ? 1 : 2;
    game.state = GamePhase::inPlay;
    changed(game);
    return std::nullopt;
}

Outcome applyJump(GameRecord& game, Piece team, const Move& move) {
    if (auto refusal = checkTurn(game, team)) {
        return refusal;
    }
    // The board is rebuilt from its text and written back only after every check has passed, so a
    // refused jump leaves the record as it was.
    Board board = Board::fromString(game.board);
    if (!board.isInBounds(move.from) || !board.isInBounds(move.to)) {
        return refuse(400, "A square lies outside the board");
    }
    if (game.chainFrom && !(move.from == *game.chainFrom)) {
        return refuse(409, "Only the piece that has just jumped may move, or the player may pass");
    }
    if (board.pieceAt(move.from) != team) {
        return refuse(409, "The move does not start on one of the player's pieces");
    }
    if (!board.isValidMove(move)) {
        return refuse(409, "That jump is not allowed");
    }
    board.move(move);
    game.board = board.toString();
    record(game, engine::Step::jumpOf(team, move));
    // The landing square is checked on the board after the jump. If the piece can jump again, the
    // same team keeps the move with `chainFrom` set. Otherwise the turn passes.
    if (board.getMoves(move.to).empty()) {
        endTurn(game, board);
    } else {
        game.chainFrom = move.to;
    }
    changed(game);
    return std::nullopt;
}

Outcome passTurn(GameRecord& game, Piece team) {
    if (auto refusal = checkTurn(game, team)) {
        return refusal;
    }
    if (!game.chainFrom) {
        return refuse(409, "A pass is allowed only in the middle of a chain of jumps");
    }
    record(game, engine::Step::passOf(team));
    // The board is parsed again only so that `endTurn` can check whether the next team has a jump.
    endTurn(game, Board::fromString(game.board));
    changed(game);
    return std::nullopt;
}

// The team is recorded as given; the caller determines it. A waiting game is accepted here, which
// turns the leave into a cancellation.
Outcome leaveGame(GameRecord& game, Piece team) {
    if (game.aiTeam != 0) {
        return refuse(403, "Only a game between two people can be left");
    }
    if (game.state == GamePhase::ended) {
        return refuse(409, "The game is over");
    }
    game.chainFrom.reset();
    game.state = GamePhase::ended;
    game.leftTeam = team;
    changed(game);
    return std::nullopt;
}

Outcome claimAbandoned(GameRecord& game, Piece claimer, std::int64_t now,
                       std::int64_t abandonAfter) {
    if (game.aiTeam != 0) {
        return refuse(409, "Only a game between two people can be claimed");
    }
    if (auto refusal = checkInPlay(game)) {
        return refusal;
    }
    if (game.currentPlayer == claimer) {
        return refuse(409,
                      "It is this player's turn: only the opponent's silence on their own "
                      "turn lets a game be claimed");
    }
    const Piece silentTeam = opposingTeamOf(claimer);
    // A seat never heard from has time 0, so its silence equals `now`. Example: with
    // `abandonAfter` at 60, a seat heard at 950 gives a refusal at 1000 (silent 50 s) and a claim
    // at 1010 (silent 60 s).
    const std::int64_t silent = now - heardOf(game, silentTeam);
    if (silent < abandonAfter) {
        return refuse(409, "The opponent was heard from " + std::to_string(silent) +
                               " s ago; the game can be claimed after " +
                               std::to_string(abandonAfter) + " s of silence");
    }
    game.chainFrom.reset();
    game.state = GamePhase::ended;
    game.abandonedTeam = silentTeam;
    changed(game);
    return std::nullopt;
}

Outcome checkHintAllowed(const GameRecord& game, Piece requesterTeam) {
    if (game.aiTeam == 0) {
        return refuse(403, "Hints are given only in a game against the AI");
    }
    // The requester must also be the team to move.
    return checkTurn(game, requesterTeam);
}

Outcome checkAnalysisAllowed(const GameRecord& game) {
    if (game.aiTeam == 0 && game.state != GamePhase::ended) {
        return refuse(403, "A game between two people is analysed only once it is over");
    }
    return checkStepsRecorded(game);
}

// A missing history and one whose size disagrees with the version are refused with different
// messages.
Outcome checkStepsRecorded(const GameRecord& game) {
    if (!game.history) {
        return refuse(409, "The steps of this game were not recorded");
    }
    if (!historyMatchesVersion(game)) {
        return refuse(409, "The recorded steps of this game are incomplete");
    }
    return std::nullopt;
}

Outcome checkAiMayMove(const GameRecord& game, Piece requesterTeam) {
    if (game.aiTeam == 0) {
        return refuse(403, "This game has no AI player");
    }
    // Team 0 means the id matched neither seat. In a game against the AI, the AI's seat is empty,
    // so team 0 is what a stranger gets.
    if (requesterTeam == 0 || requesterTeam == game.aiTeam) {
        return refuse(403, "The player id does not belong to this game");
    }
    // It must be the AI's turn, not the requester's.
    return checkTurn(game, game.aiTeam);
}

}  // namespace karvel::service::server
