// How a game ends: why, with which islands, and a player who leaves a game between two people.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "error/EndGameInterrupt.h"
#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;
using namespace std::chrono_literals;

// O on A8 alone; X on D1 and D2 together; O on B1 beside X on A2, so neither is an island, and
// A2's jump would leave the board. X is to move and has no jump.
const std::string kFinal =
    "02000001"
    "10000000"
    "00000000"
    "22000000";

std::string endedReply(const std::string& extra) {
    return R"({"state":2,"currentPlayer":2,"board":")" + kFinal + R"(","canPass":false)" + extra +
           "}";
}

// Joins game "G" as player "P" of the given team; the first poll ends the game.
void joinAndEnd(ScriptedSession& s, int team, const std::string& extra) {
    s.display.gameStart.then(StartChoice::JOIN);
    s.display.gameIdEntry.then("G");
    s.http.reply("/game/G/join", 200,
                 R"({"id":"G","player":"P","team":)" + std::to_string(team) + "}");
    s.http.reply("/game/G", 200, endedReply(extra));
    s.display.again.then(false);
}

TEST_F(ControllerTest, TheEndSaysWhichSideHadNoJumpAndListsTheIslands) {
    joinAndEnd(*this, 1, "");
    makeManager();
    runToExit();
    EXPECT_EQ(display.lastEnd.stuckTeam, 2);
    EXPECT_FALSE(display.lastEnd.opponentLeft);
    ASSERT_EQ(display.lastEnd.islands.size(), 2U);
    const ScoredIsland& x = display.lastEnd.islands[0];
    EXPECT_EQ(x.team, 2) << "team 2's islands come first";
    EXPECT_EQ(x.squares, (std::vector<Position>{{0, 3}, {1, 3}}));
    EXPECT_EQ(x.points, 3);
    const ScoredIsland& o = display.lastEnd.islands[1];
    EXPECT_EQ(o.team, 1);
    EXPECT_EQ(o.squares, (std::vector<Position>{{7, 0}}));
    EXPECT_EQ(o.points, 1);
}

// The field is read tolerantly: only a team number other than the user's own says that the
// opponent left; once somebody left, nobody is said to have had no jump.
TEST_F(ControllerTest, TheOpponentLeavingIsToldFromThePollReply) {
    const struct {
        const char* extra;
        bool opponentLeft;
        std::int32_t stuckTeam;
    } cases[] = {
        {"", false, 2},
        {R"(,"left":0)", false, 2},
        {R"(,"left":2)", true, 0},
        {R"(,"left":1)", false, 0},
        {R"(,"left":"2")", false, 2},
        {R"(,"left":null)", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        ScriptedSession s;
        joinAndEnd(s, 1, c.extra);
        s.makeManager();
        s.runToExit();
        EXPECT_EQ(s.display.lastEnd.opponentLeft, c.opponentLeft);
        EXPECT_EQ(s.display.lastEnd.stuckTeam, c.stuckTeam);
        EXPECT_EQ(s.display.lastEnd.islands.size(), 2U) << "the board is scored as usual";
    }
}

// Esc during a game between two people tells the service in one short request, whatever its
// fate; against the AI nothing is sent.
TEST_F(ControllerTest, EscInAHumanGameTellsTheServiceThatThePlayerLeft) {
    const struct {
        const char* name;
        bool ai;
        bool answered;
    } cases[] = {
        {"human game, answered", false, true},
        {"human game, no answer", false, false},
        {"AI game", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s;
        if (c.ai) {
            s.display.gameStart.then(StartChoice::AI);
            s.display.aiLevel.then(0);
            s.display.teamChoice.then(2);
            s.http.reply("/create", 200, R"({"id":"G","player":"P"})");
            s.http.reply("/game/G/ai/join", 200, "{}");
        } else {
            s.display.gameStart.then(StartChoice::JOIN);
            s.display.gameIdEntry.then("G");
            s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
        }
        s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
        s.display.moveFrom.thenThrow(error::EndGameInterrupt());
        if (c.answered) {
            s.http.reply("/game/G/leave/P", 200, endedReply(""));
        }
        s.makeManager();
        s.runToExit();

        const Journal journal = s.takeJournal();
        ASSERT_GE(journal.size(), 2U);
        EXPECT_EQ(journal.back(), "exit");
        if (c.ai) {
            EXPECT_EQ(journal[journal.size() - 2],
                      "requestNextMoveFrom 2 [(0,2) (1,2) (2,2) (3,2) "
                      "(4,2) (5,2) (6,2) (7,2)]");
            continue;
        }
        EXPECT_EQ(journal[journal.size() - 2], "GET /game/G/leave/P");
        ASSERT_TRUE(s.http.requests.back().timeLimit);
        EXPECT_LE(*s.http.requests.back().timeLimit, 1000ms) << "the exit is never held up";
        EXPECT_EQ(s.out.str(), "") << "a failure to tell is not reported";
    }
}

}  // namespace
}  // namespace karvel::scripted
