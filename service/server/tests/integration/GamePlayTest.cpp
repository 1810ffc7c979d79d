// Whole games through the service, every reply checked against the rules library.
#include <random>

#include "Referee.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using GamePlayTest = ServiceFixture;

// Reads the AI's jump back from the reply's "lastMove" object; at() throws when the reply has no
// such key, which fails the test rather than reading garbage.
Move lastMoveOf(const nlohmann::json& game) {
    const nlohmann::json& last = game.at("lastMove");
    return Move{{last["from"]["x"], last["from"]["y"]}, {last["to"]["x"], last["to"]["y"]}};
}

// Checks one reply against the referee: the board string, state 2 once ended and 1 before, the
// player to move only while the game goes on, and, when asked, that canPass is true exactly while
// the referee has a chain open.
void expectSameGame(const nlohmann::json& game, const Referee& referee, bool withCanPass) {
    EXPECT_EQ(game["board"], referee.board.toString());
    EXPECT_EQ(game["state"], referee.ended ? 2 : 1);
    if (!referee.ended) {
        EXPECT_EQ(game["currentPlayer"], referee.toMove);
    }
    if (withCanPass) {
        EXPECT_EQ(game["canPass"], referee.chainFrom.has_value());
    }
}

// Two scripted players pick random legal jumps and sometimes stop a chain early.
TEST_F(GamePlayTest, GamesBetweenTwoPeopleFollowTheRulesToTheEnd) {
    // Each seed replays the same game on every run, so a failure can be reproduced.
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        std::mt19937_64 random(seed);
        const Seat x = create(2);
        const Seat o = join(x.gameId);
        // The creator took team 2, so the joiner must get team 1.
        ASSERT_EQ(o.team, 1);
        Referee referee;
        int turns = 0;
        while (!referee.ended) {
            // Caps the loop at 200 turns, so a game that never ends fails instead of hanging.
            ASSERT_LT(++turns, 200) << "the game does not end";
            const nlohmann::json polled = get(x.gameId).json();
            expectSameGame(polled, referee, true);
            // Team 2 belongs to x, the creator.
            const Seat& mover = referee.toMove == 2 ? x : o;
            const Seat& waiter = referee.toMove == 2 ? o : x;
            const std::vector<Move> moves = referee.legalMoves();
            ASSERT_FALSE(moves.empty());
            // For example, with 5 legal moves and a draw of 13, the index is 13 % 5 = 3.
            const Move chosen = moves[random() % moves.size()];
            // One turn in four, the waiting seat tries the same jump and must get 409; the referee
            // is left alone, and the next poll shows the board did not change.
            if (random() % 4 == 0) {
                EXPECT_EQ(move(waiter, chosen).status, 409) << "out of turn";
            }
            // One time in three while a chain is open, the mover passes instead of jumping;
            // continue skips the jump, and the next loop polls again.
            if (referee.chainFrom && random() % 3 == 0) {
                const HttpReply passed = pass(mover);
                ASSERT_EQ(passed.status, 200) << passed.body;
                referee.pass();
                expectSameGame(passed.json(), referee, true);
                continue;
            }
            const HttpReply reply = move(mover, chosen);
            ASSERT_EQ(reply.status, 200) << reply.body;
            referee.jump(chosen);
            // canPass is not compared here; the poll at the top of the next loop compares it.
            expectSameGame(reply.json(), referee, false);
        }
        const nlohmann::json final = get(x.gameId).json();
        expectSameGame(final, referee, false);
        // currentPlayer is read from the final reply even though expectSameGame skips it once the
        // game has ended.
        EXPECT_FALSE(Board::fromString(final["board"]).hasAnyMoreMoves(final["currentPlayer"]));
        // After the end, both a move and a pass are refused with 409.
        EXPECT_EQ(move(x, Move{{0, 2}, {0, 0}}).status, 409) << "a move after the end";
        EXPECT_EQ(pass(o).status, 409);
    }
}

// The person plays random jumps; every AI jump must be legal and reported as made.
TEST_F(GamePlayTest, GamesAgainstEachAiLevelAreLegalThroughout) {
    // One generator serves all six games, so each game's choices depend on the draws of the games
    // before it.
    std::mt19937_64 random(7);
    for (const int level : {0, 1, 2}) {
        for (const Piece humanTeam : {1, 2}) {
            const Seat human = create(humanTeam);
            // Fills the other seat with the AI before any move is made.
            ASSERT_EQ(service_->client().get("/api/game/" + human.gameId + "/ai/join").status, 200);
            Referee referee;
            int requests = 0;
            while (!referee.ended) {
                ASSERT_LT(++requests, 200) << "the game does not end";
                // The human's replies are not compared; the next AI reply is checked against the
                // referee instead.
                if (referee.toMove == humanTeam) {
                    const std::vector<Move> moves = referee.legalMoves();
                    const Move chosen = moves[random() % moves.size()];
                    const HttpReply reply = move(human, chosen);
                    ASSERT_EQ(reply.status, 200) << reply.body;
                    referee.jump(chosen);
                    if (referee.chainFrom && random() % 2 == 0) {
                        ASSERT_EQ(pass(human).status, 200);
                        referee.pass();
                    }
                    continue;
                }
                const HttpReply reply = aiMove(human, level);
                ASSERT_EQ(reply.status, 200) << reply.body;
                const nlohmann::json game = reply.json();
                // The AI's jump is checked against the referee's legal moves before it is applied.
                const Move made = lastMoveOf(game);
                const std::vector<Move> legal = referee.legalMoves();
                ASSERT_NE(std::find(legal.begin(), legal.end(), made), legal.end())
                    << "level " << level << " made an illegal jump on " << referee.board.toString();
                referee.jump(made);
                // The AI may stop a chain in the same request; then the turn has passed.
                if (referee.chainFrom && game["canPass"] == false) {
                    referee.pass();
                }
                expectSameGame(game, referee, true);
            }
            EXPECT_EQ(get(human.gameId).json()["state"], 2);
            // An AI move after the end is refused with 409.
            EXPECT_EQ(aiMove(human, level).status, 409) << "an AI move after the end";
        }
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
