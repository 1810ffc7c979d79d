/*
 * The rule functions change a GameRecord in place and return an empty Outcome on success, or a
 * refusal with a status: 409 for a move or request the game's state forbids, 403 for a seat not
 * allowed, 400 for a position off the board. The tests drive chained jumps, passes, leaving,
 * seating and AI turns directly on records built in play, and check that a refusal leaves board
 * and version as they were.
 */
#include <gtest/gtest.h>

#include "Board.h"
#include "GameRules.h"

namespace karvel::service::server {
namespace {

// Player secrets for the two seats, each 32 characters.
const std::string kOne = "11111111111111111111111111111111";
const std::string kTwo = "22222222222222222222222222222222";

// Builds a game already in play without seating anyone through the rules: X (team 2) opened it
// with kTwo, and kOne fills the other seat.
GameRecord gameInPlay(const std::string& board, Piece toMove) {
    GameRecord game = openGame("id", 2, kTwo);
    game.playerOne = kOne;
    game.state = GamePhase::inPlay;
    game.board = board;
    game.currentPlayer = toMove;
    return game;
}

// X on (0,0) can jump (1,0) then (3,0); one more X far away on (6,3).
const std::string kChainBoard =
    "21010000"
    "00000000"
    "00000000"
    "00000020";

// The board string holds 4 rows of 8 at index y*8+x, 0 for empty and the team number for a piece:
// (1,0) and (3,0) hold team 1, (0,0) and (6,3) hold X.
TEST(GameRulesTest, AJumpThatCanGoOnKeepsTheTurnForThatPieceOnly) {
    GameRecord game = gameInPlay(kChainBoard, 2);
    // The jump from (0,0) over (1,0) to (2,0) can go on over (3,0), so the turn stays with team 2,
    // bound to the piece on (2,0), and version rises to 1.
    ASSERT_FALSE(applyJump(game, 2, Move{{0, 0}, {2, 0}}));
    EXPECT_EQ(game.currentPlayer, 2);
    ASSERT_TRUE(game.chainFrom);
    EXPECT_EQ(*game.chainFrom, (Position{2, 0}));
    EXPECT_EQ(game.version, 1);

    const Outcome otherPiece = applyJump(game, 2, Move{{6, 3}, {4, 3}});
    ASSERT_TRUE(otherPiece);
    EXPECT_EQ(otherPiece->status, 409);

    // The second jump lands on (4,0) and takes the last team 1 piece, leaving X on (4,0) and (6,3)
    // in the final board.
    ASSERT_FALSE(applyJump(game, 2, Move{{2, 0}, {4, 0}}));
    // Team 1 has no piece left, so it cannot jump at the start of its turn: the game ends.
    EXPECT_EQ(game.state, GamePhase::ended);
    EXPECT_FALSE(game.chainFrom);
    EXPECT_EQ(game.board, "00002000000000000000000000000020");
}

TEST(GameRulesTest, PassEndsAChainAndIsRefusedOutsideOne) {
    GameRecord game = gameInPlay(Board::newGame().toString(), 2);
    // On the opening board, with no chain under way, a pass is refused.
    EXPECT_EQ(passTurn(game, 2)->status, 409);
    game.board = kChainBoard;
    ASSERT_FALSE(applyJump(game, 2, Move{{0, 0}, {2, 0}}));
    EXPECT_EQ(passTurn(game, 1)->status, 409) << "not team 1's turn";
    ASSERT_FALSE(passTurn(game, 2));
    EXPECT_EQ(game.currentPlayer, 1);
    EXPECT_FALSE(game.chainFrom);
    // Team 1's piece on (3,0) can jump back over (2,0), so play goes on.
    EXPECT_EQ(game.state, GamePhase::inPlay);
    // The history holds the jump and the pass that ended its chain; refusals left no trace.
    EXPECT_EQ(game.history,
              (std::vector<engine::Step>{engine::Step::jumpOf(2, Move{{0, 0}, {2, 0}}),
                                         engine::Step::passOf(2)}));
}

TEST(GameRulesTest, LeavingEndsOnlyAGameBetweenTwoPeopleInPlay) {
    GameRecord game = gameInPlay(kChainBoard, 2);
    ASSERT_FALSE(applyJump(game, 2, Move{{0, 0}, {2, 0}}));
    GameRecord againstAi = game;
    againstAi.aiTeam = 1;
    // A game against the AI cannot be left: 403.
    EXPECT_EQ(leaveGame(againstAi, 2)->status, 403);
    ASSERT_FALSE(leaveGame(game, 1));
    EXPECT_EQ(game.state, GamePhase::ended);
    EXPECT_EQ(game.leftTeam, 1);
    EXPECT_FALSE(game.chainFrom);
    // Once ended, a second leave is refused and the leaving team stays recorded as 1.
    EXPECT_EQ(leaveGame(game, 2)->status, 409);
    EXPECT_EQ(game.leftTeam, 1);
}

TEST(GameRulesTest, RefusedJumpsLeaveTheGameUnchanged) {
    struct Case {
        const char* what;
        Piece team;
        Move move;
        int status;
    };
    // Off the board gives 400, every other refusal 409; each row starts from the opening board.
    const Case cases[] = {
        {"not a jump", 2, {{0, 2}, {0, 1}}, 409},
        {"over an empty square", 2, {{0, 2}, {2, 2}}, 409},
        {"the opponent's piece", 2, {{0, 1}, {0, 3}}, 409},
        {"out of turn", 1, {{0, 1}, {0, 3}}, 409},
        {"off the board", 2, {{0, 2}, {-2, 0}}, 400},
    };
    for (const Case& c : cases) {
        GameRecord game = gameInPlay(Board::newGame().toString(), 2);
        const GameRecord before = game;
        const Outcome refusal = applyJump(game, c.team, c.move);
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->status, c.status) << c.what;
        EXPECT_EQ(game.board, before.board) << c.what;
        EXPECT_EQ(game.version, before.version) << c.what;
    }
}

TEST(GameRulesTest, SeatsAreTakenOnceAndPlayersKnownBySecret) {
    GameRecord game = openGame("id", 1, kOne);
    EXPECT_EQ(applyJump(game, 1, Move{{0, 1}, {0, 3}})->status, 409) << "still waiting";
    Piece team = 0;
    // The second seat goes to team 2 when the creator holds team 1, and the game starts; after
    // that neither a person nor the AI can take a seat.
    ASSERT_FALSE(seatSecondPlayer(game, kTwo, team));
    EXPECT_EQ(team, 2);
    EXPECT_EQ(game.state, GamePhase::inPlay);
    EXPECT_EQ(seatSecondPlayer(game, kTwo, team)->status, 409);
    EXPECT_EQ(seatAi(game)->status, 409);
    EXPECT_EQ(teamOfPlayer(game, kOne), 1);
    EXPECT_EQ(teamOfPlayer(game, kTwo), 2);
    EXPECT_EQ(teamOfPlayer(game, "00000000000000000000000000000000"), 0);
}

TEST(GameRulesTest, OnlyTheHumanOfAnAiGameMayAskForTheAiMoveOnItsTurn) {
    GameRecord game = openGame("id", 1, kOne);
    // Before seatAi no team is the AI's, so asking for its move is refused.
    EXPECT_EQ(checkAiMayMove(game, 1)->status, 403) << "no AI yet";
    ASSERT_FALSE(seatAi(game));
    EXPECT_EQ(game.aiTeam, 2);
    // With the AI to move, the human of team 1 may ask; team 0 may not.
    EXPECT_FALSE(checkAiMayMove(game, 1));
    EXPECT_EQ(checkAiMayMove(game, 0)->status, 403);
    game.currentPlayer = 1;
    // On the human's own turn the request is refused as a conflict.
    EXPECT_EQ(checkAiMayMove(game, 1)->status, 409);
}

}  // namespace
}  // namespace karvel::service::server
