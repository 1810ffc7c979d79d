// The turn cycle's handling of rejections, of replies with missing or mistyped fields, and of
// questions the user leaves unanswered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;

// The board drawn when a reply's board is missing or not a string: 32 zeros, the length of every
// board in these tests, four rows of eight.
const std::string kEmpty(32, '0');
// Every piece of team 2 can move in the opening position.
const std::string kTeam2Opening = "[(0,2) (1,2) (2,2) (3,2) (4,2) (5,2) (6,2) (7,2)]";

// Starts a joined game "G" as player "P" of `team`; the journal then begins with these three.
const Journal kJoined{"getGameStart", "getGameId", "GET /game/G/join"};

// The team is spliced into the join reply as raw JSON text, so a test can pass a non-integer such
// as "2.9"; with "2" the reply is {"id":"G","player":"P","team":2}.
void joinAs(ScriptedSession& s, const std::string& team) {
    s.display.gameStart.then(StartChoice::JOIN);
    s.display.gameIdEntry.then("G");
    s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":)" + team + "}");
}

// Copies kJoined and appends rest, giving the whole expected journal of a joined game.
Journal joined(Journal rest) {
    Journal all = kJoined;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST_F(ControllerTest, RejectedMoveChangesNothingAndIsAskedAgain) {
    joinAs(*this, "2");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // A 400 reply with a message, given through http.reply, reaches displayError with the
    // KARVEL_API_ERROR prefix.
    http.reply("/game/G/move", 400, R"({"message":"Not your turn"})");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // The second piece question gets no answer, so the run ends without a second POST.
    display.moveFrom.then(Position{0, 2}).then(std::nullopt);
    display.moveTo.then(Position{0, 0});

    makeManager();
    runToExit();

    EXPECT_EQ(
        takeJournal(),
        joined({
            "GET /game/G",
            "showBoard 2 true 1 " + std::string(kOpening),
            "requestNextMoveFrom 2 " + kTeam2Opening,
            "requestNextMoveTo 2 [(0,0) (2,0)]",
            R"(POST /game/G/move {"player":"P","move":{"to":{"x":0,"y":0},"from":{"x":0,"y":2}}})",
            "displayError KARVEL_API_ERROR: Not your turn",
            "sleep 1",
            // Same player to move and nothing set the redraw: asked again, not redrawn.
            "GET /game/G",
            "requestNextMoveFrom 2 " + kTeam2Opening,
            // No piece chosen: nothing is sent, and the next poll would ask again.
            "sleep 1",
            "GET /game/G",
            kStartAfterRepliesRanOut,
            "exit",
        }));
    // No move was accepted, so no last position was ever set.
    EXPECT_FALSE(manager->lastPosition.has_value());
}

TEST_F(ControllerTest, OpponentTurnBetweenTwoPollsRedrawsTheBoard) {
    // X jumps A1, then O answers so quickly that the next poll sees X to move again: the same
    // player as the last poll saw, but not the board the display shows.
    const std::string afterUser = "20000000011111110222222200000000";
    // Both boards are written as single 32-character strings. afterOpponent has team 1's piece
    // moved from (1,1) to (1,3), and team 2's piece on (1,2) is gone.
    const std::string afterOpponent = "20000000001111110022222201000000";
    joinAs(*this, "2");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    http.reply("/game/G/move", 200, gameReply(1, 1, afterUser));
    // Team 2 is to move again, as at the last poll, yet the board differs from the one drawn after
    // the user's move.
    http.reply("/game/G", 200, gameReply(1, 2, afterOpponent));
    display.moveFrom.then(Position{0, 2}).then(std::nullopt);
    display.moveTo.then(Position{0, 0});

    makeManager();
    runToExit();

    const Journal entries = takeJournal();
    // Searching from index 4 skips the first poll, which is entry 3, right after the three join
    // entries.
    const auto secondPoll = std::find(entries.begin() + 4, entries.end(), "GET /game/G");
    ASSERT_NE(secondPoll, entries.end());
    // Checked before the three entries after the second poll are dereferenced.
    ASSERT_LT(secondPoll + 3, entries.end());
    // The opponent's whole turn, seen only in its result, is marked on the board.
    EXPECT_EQ(*(secondPoll + 1), "markLastTurn left [(1,1)] landed [(1,3)] taken [(1,2)]");
    EXPECT_EQ(*(secondPoll + 2), "showBoard 2 true 1 " + afterOpponent);
    // rfind with position 0 is a prefix test: it returns 0 only when the entry begins with the
    // text.
    EXPECT_EQ((secondPoll + 3)->rfind("requestNextMoveFrom 2 ", 0), 0U) << *(secondPoll + 3);
}

TEST_F(ControllerTest, OpponentChainSeenOverTwoPollsIsMarkedAsItGoes) {
    // X takes on H; O then jumps twice, and a poll in between sees its first jump only.
    const std::string beforeUser =
        "00000000"
        "10000001"
        "02020002"
        "00000000";
    const std::string afterUser =
        "00000002"
        "10000000"
        "02020000"
        "00000000";
    // O's first jump only: from (0,1) over (1,2) to (2,3), with team 1 still to move.
    const std::string firstJump =
        "00000002"
        "00000000"
        "00020000"
        "00100000";
    // The whole turn: a second jump from (2,3) over (3,2) to (4,1), with team 2 now to move.
    const std::string wholeTurn =
        "00000002"
        "00001000"
        "00000000"
        "00000000";
    joinAs(*this, "2");
    http.reply("/game/G", 200, gameReply(1, 2, beforeUser));
    http.reply("/game/G/move", 200, gameReply(1, 1, afterUser));
    // The first poll after the user's move shows an unchanged board and adds no mark.
    http.reply("/game/G", 200, gameReply(1, 1, afterUser));
    http.reply("/game/G", 200, gameReply(1, 1, firstJump));
    http.reply("/game/G", 200, gameReply(1, 2, wholeTurn));
    display.moveFrom.then(Position{7, 2}).then(std::nullopt);
    display.moveTo.then(Position{7, 0});

    makeManager();
    runToExit();

    Journal marks;
    for (const std::string& entry : takeJournal()) {
        if (entry.starts_with("markLastTurn")) {
            marks.push_back(entry);
        }
    }
    // The second mark extends the first: it keeps the same start square and lists both landings,
    // the latest first, and both captured squares.
    EXPECT_EQ(marks, (Journal{
                         "markLastTurn left [(0,1)] landed [(2,3)] taken [(1,2)]",
                         "markLastTurn left [(0,1)] landed [(4,1) (2,3)] taken [(1,2) (3,2)]",
                     }));
}

TEST_F(ControllerTest, NoLandingSquareChosenSendsNothing) {
    joinAs(*this, "2");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    display.moveFrom.then(Position{0, 2});
    display.moveTo.then(std::nullopt);

    makeManager();
    runToExit();

    const Journal entries = takeJournal();
    for (const std::string& entry : entries) {
        EXPECT_FALSE(entry.starts_with("POST")) << entry;
    }
    // Index 6 is the landing question, after the three join entries and the poll, board and piece
    // question. The sleep follows at index 7, with no POST.
    EXPECT_EQ(entries[kJoined.size() + 3], "requestNextMoveTo 2 [(0,0) (2,0)]");
    EXPECT_EQ(entries[kJoined.size() + 4], "sleep 1");
}

TEST_F(ControllerTest, RejectionsOfPollAndAiReplies) {
    http.reply("/create", 200, R"({"id":"G","player":"P"})");
    // A refused AI join is shown, yet the client goes on to poll the game.
    http.reply("/game/G/ai/join", 409, R"({"message":"AI busy"})");
    // A 404 poll is shown, followed by a sleep and another poll.
    http.reply("/game/G", 404, R"({"message":"No such game"})");
    // Team 1 to move is not the user's team 2, so the AI move is requested.
    http.reply("/game/G", 200, gameReply(1, 1, kOpening));
    http.reply("/game/G/ai/move/", 400, R"({"note":"no message"})");
    display.gameStart.then(StartChoice::AI);
    display.aiLevel.then(0);
    display.teamChoice.then(2);

    makeManager();
    runToExit();

    EXPECT_EQ(takeJournal(), (Journal{
                                 "getGameStart",
                                 "getAiLevel",
                                 "getTeamChoice",
                                 R"(POST /create {"startingAs":2})",
                                 "GET /game/G/ai/join",
                                 "displayError KARVEL_API_ERROR: AI busy",
                                 "GET /game/G",
                                 "displayError KARVEL_API_ERROR: No such game",
                                 "sleep 1",
                                 "GET /game/G",
                                 "showBoard 1 false 1 " + std::string(kOpening),
                                 R"(POST /game/G/ai/move/ {"player":"P","level":0})",
                                 // A refusal without a message shows an empty one.
                                 "displayError KARVEL_API_ERROR: ",
                                 "sleep 1",
                                 "GET /game/G",
                                 kStartAfterRepliesRanOut,
                                 "exit",
                             }));
    // The AI join was refused, yet the game's ids are held.
    EXPECT_EQ(manager->gameId, "G");
    EXPECT_EQ(manager->team, 2);
}

TEST_F(ControllerTest, RejectedJoinKeepsTheEarlierGame) {
    joinAs(*this, "1");
    http.reply("/game/G", 200, gameReply(2, 2, kOpening));
    // Given through http.reply rather than http.fail, this 404 reaches displayError instead of
    // refuseGameId, and the id is not asked again.
    http.reply("/game/H/join", 404, R"({"message":"Unknown game"})");
    // Polling goes back to game G, because the ids held from the first join are kept.
    http.reply("/game/G", 200, gameReply(2, 2, kOpening));
    // The first play-again answer leads to the join of H; the second ends the run.
    display.again.then(true).then(false);
    display.gameStart.then(StartChoice::JOIN);
    display.gameIdEntry.then("H");

    makeManager();
    runToExit();

    EXPECT_EQ(takeJournal(), joined({
                                 "GET /game/G",
                                 "showBoard 2 false 2 " + std::string(kOpening),
                                 "endGame 2:0 1:0 " + std::string(kOpening),
                                 "sleep 1",
                                 "playAgain",
                                 "getGameStart",
                                 "getGameId",
                                 "GET /game/H/join",
                                 "displayError KARVEL_API_ERROR: Unknown game",
                                 // Polling follows the earlier game, redrawn since start() set
                                 // the redraw after the join.
                                 "GET /game/G",
                                 "showBoard 2 false 2 " + std::string(kOpening),
                                 "endGame 2:0 1:0 " + std::string(kOpening),
                                 "sleep 1",
                                 "playAgain",
                                 "exit",
                             }));
    EXPECT_EQ(manager->gameId, "G");
    EXPECT_EQ(manager->playerId, "P");
}

// A join the service refuses keeps the user on the id line with the service's words; a lost
// connection still goes to the play loop.
TEST_F(ControllerTest, RefusedJoinAsksForTheIdAgain) {
    display.gameStart.then(StartChoice::JOIN);
    display.gameIdEntry.then("H").then("G");
    // A failure with a message body refuses the id on the id line with the service's text, and the
    // id question is asked again.
    http.fail("/game/H/join", 404, "Http Error #404", R"({"message":"No game has this id"})");
    http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
    // A failure with status 0 and no body is written to out, prefixed with a source location,
    // rather than shown through the display.
    http.fail("/game/G", 0, "Failed to connect on games.test:443");

    makeManager();
    runToExit();

    const Journal entries = takeJournal();
    // The first seven entries cover both joins and the first poll of G.
    const Journal opening(entries.begin(), entries.begin() + 7);
    EXPECT_EQ(opening, (Journal{
                           "getGameStart",
                           "getGameId",
                           "GET /game/H/join",
                           "refuseGameId No game has this id",
                           "getGameId",
                           "GET /game/G/join",
                           "GET /game/G",
                       }));
    EXPECT_EQ(manager->gameId, "G");
    EXPECT_EQ(out.str(), "GameManager.cpp:264: Failed to connect on games.test:443\n");
}

TEST_F(ControllerTest, PassRedrawsAtTheNextPollWhetherAcceptedOrNot) {
    struct Case {
        int status;
        std::string body;
        Journal shown;
    };
    // An accepted pass (200) shows nothing, and a refused one (403) shows its message; the entries
    // that follow are the same in both cases.
    const std::vector<Case> cases{
        {200, "{}", {}},
        {403, R"({"message":"Cannot pass"})", {"displayError KARVEL_API_ERROR: Cannot pass"}},
    };
    const std::string chain =
        "20000000"
        "01111111"
        "02022222"
        "00000000";
    // Each case runs in its own session, labelled by its body through SCOPED_TRACE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedSession s;
        joinAs(s, "2");
        s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
        // The move leaves team 2 to move on the chain board; the next poll adds canPass true.
        s.http.reply("/game/G/move", 200, gameReply(1, 2, chain));
        s.http.reply("/game/G", 200, gameReply(1, 2, chain, true));
        s.http.reply("/game/G/pass/P", c.status, c.body);
        s.http.reply("/game/G", 200, gameReply(1, 2, chain));
        s.display.moveFrom.then(Position{0, 2});
        s.display.moveTo.then(Position{0, 0});
        // Declining the follow-up jump from (0,0) sends the pass as GET /game/G/pass/P.
        s.display.followUp.then(std::nullopt);
        // A later piece question is left unanswered.
        s.display.moveFrom.then(std::nullopt);

        s.makeManager();
        s.runToExit();

        // The expected run begins at the sleep after the move and goes through the redrawn board,
        // the follow-up question and the pass.
        Journal expected{"sleep 1", "GET /game/G", "showBoard 2 true 1 " + chain,
                         "requestFollowUpMove 2 (0,0) [(2,2)]", "GET /game/G/pass/P"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        // Same player to move, but the pass asked for a redraw.
        const Journal after{"sleep 1", "GET /game/G", "showBoard 2 true 1 " + chain};
        expected.insert(expected.end(), after.begin(), after.end());
        const Journal entries = s.takeJournal();
        // std::search finds the expected run as one unbroken stretch anywhere in the journal.
        const auto first =
            std::search(entries.begin(), entries.end(), expected.begin(), expected.end());
        // On failure, the whole journal is printed.
        EXPECT_NE(first, entries.end()) << ::testing::PrintToString(entries);
    }
}

TEST_F(ControllerTest, CanPassWithoutALandingSquareOffersOnlyThePass) {
    joinAs(*this, "2");
    // The very first poll offers a pass on the opening board. The board is drawn, then drawn again
    // for the follow-up question, whose list of landing squares is empty.
    http.reply("/game/G", 200, gameReply(1, 2, kOpening, true));
    http.reply("/game/G/pass/P", 200, "{}");
    // The follow-up question is declined, which sends only the pass.
    display.followUp.then(std::nullopt);

    makeManager();
    runToExit();

    // No piece or landing question comes before the follow-up one.
    EXPECT_EQ(takeJournal(), joined({
                                 "GET /game/G",
                                 "showBoard 2 true 1 " + std::string(kOpening),
                                 "showBoard 2 true 1 " + std::string(kOpening),
                                 "requestFollowUpMove 2 (0,0) []",
                                 "GET /game/G/pass/P",
                                 "sleep 1",
                                 "GET /game/G",
                                 kStartAfterRepliesRanOut,
                                 "exit",
                             }));
}

TEST_F(ControllerTest, MistypedPollFieldsCountAsAbsent) {
    // Nothing in this reply has the type the client reads: the state is neither waiting nor
    // ended, the player is absent (so not the user), and the board is empty.
    http.reply("/create", 200, R"({"id":"G","player":"P"})");
    http.reply("/game/G/ai/join", 200, "{}");
    // The reply has a string state, a null player, a numeric board and a string canPass. None of
    // these is read, so the board is drawn as 32 zeros with player 0.
    http.reply("/game/G", 200, R"({"state":"2","currentPlayer":null,"board":5,"canPass":"yes"})");
    // The AI reply is just as mistyped: its board is drawn empty too, and the two sleeps follow.
    http.reply("/game/G/ai/move/", 200, R"({"board":["x"],"state":true,"currentPlayer":"1"})");
    display.gameStart.then(StartChoice::AI);
    display.aiLevel.then(2);
    display.teamChoice.then(1);

    makeManager();
    runToExit();

    const Journal entries = takeJournal();
    const Journal expected{
        "GET /game/G",
        "showBoard 0 false 0 " + kEmpty,
        R"(POST /game/G/ai/move/ {"player":"P","level":2})",
        "showBoard 0 false 0 " + kEmpty,
        "sleep 1",
        "sleep 1",
    };
    // Five opening entries (start, level, team, create, AI join) come before the compared run; the
    // ASSERT keeps the slice within the journal.
    ASSERT_GE(entries.size(), 5 + expected.size());
    EXPECT_EQ(
        Journal(entries.begin() + 5, entries.begin() + 5 + static_cast<long>(expected.size())),
        expected);
    // Player 0 is what an absent player reads as, and the game stays in play because the state was
    // not read as ended.
    EXPECT_EQ(manager->currentPlayer, 0);
    EXPECT_TRUE(manager->isPlaying);
}

TEST_F(ControllerTest, AiMoveWithoutAUsableLastMoveStillDrawsTheBoard) {
    const std::string board =
        "00000000"
        "01111111"
        "02222222"
        "20000000";
    // There are eight lastMove variants: missing, not an object, without from, a string
    // coordinate, without y, an x of 8 past the eight columns, a y of -1, and from as an array.
    const std::vector<std::string> lastMoves{
        "",
        R"(,"lastMove":5)",
        R"(,"lastMove":{"to":{"x":0,"y":0}})",
        R"(,"lastMove":{"from":{"x":"0","y":2},"to":{"x":0,"y":0}})",
        R"(,"lastMove":{"from":{"x":0},"to":{"x":0,"y":0}})",
        R"(,"lastMove":{"from":{"x":0,"y":2},"to":{"x":8,"y":0}})",
        R"(,"lastMove":{"from":{"x":0,"y":-1},"to":{"x":0,"y":0}})",
        R"(,"lastMove":{"from":[0,2],"to":{"x":0,"y":0}})",
    };
    for (const std::string& lastMove : lastMoves) {
        SCOPED_TRACE(lastMove);
        ScriptedSession s;
        s.http.reply("/create", 200, R"({"id":"G","player":"P"})");
        s.http.reply("/game/G/ai/join", 200, "{}");
        s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
        s.http.reply("/game/G/ai/move/", 200,
                     std::string(R"({"board":")")
                         .append(board)
                         .append(R"(","currentPlayer":1,"state":1)")
                         .append(lastMove)
                         .append("}"));
        s.display.gameStart.then(StartChoice::AI);
        s.display.aiLevel.then(0);
        s.display.teamChoice.then(1);

        s.makeManager();
        s.runToExit();

        // The board of the reply is drawn, no move is reported, and the pause follows.
        const Journal entries = s.takeJournal();
        // Index 7 is the AI request, after start, level, team, create, AI join, poll and board;
        // nothing comes between it and the drawing at index 8.
        ASSERT_GE(entries.size(), 11u);
        EXPECT_EQ(entries[7], R"(POST /game/G/ai/move/ {"player":"P","level":0})");
        EXPECT_EQ(entries[8], "showBoard 1 true 1 " + board);
        EXPECT_EQ(entries[9], "sleep 1");
        EXPECT_EQ(entries[10], "sleep 1");
    }
}

TEST_F(ControllerTest, NumbersAreReadByValue) {
    // A fractional team is truncated; a player written as 2.0 is the same player as 2.
    joinAs(*this, "2.9");
    // State 1.0 and player 2.0 match the user's team 2, so the piece question is asked.
    http.reply("/game/G", 200,
               R"({"state":1.0,"currentPlayer":2.0,"board":")" + std::string(kOpening) +
                   R"(","canPass":false})");
    http.reply("/game/G", 200,
               R"({"state":2,"currentPlayer":2.5,"board":")" + std::string(kOpening) + R"("})");
    // The question is left unanswered, so it is followed by a sleep and the next poll.
    display.moveFrom.then(std::nullopt);
    display.again.then(false);

    makeManager();
    runToExit();

    EXPECT_EQ(manager->team, 2);
    EXPECT_EQ(takeJournal(), joined({
                                 "GET /game/G",
                                 "showBoard 2 true 1 " + std::string(kOpening),
                                 "requestNextMoveFrom 2 " + kTeam2Opening,
                                 "sleep 1",
                                 "GET /game/G",
                                 // 2.5 differs from the 2 held: redrawn, and it is not the user.
                                 "showBoard 2 false 2 " + std::string(kOpening),
                                 "endGame 2:0 1:0 " + std::string(kOpening),
                                 "sleep 1",
                                 "playAgain",
                                 "exit",
                             }));
}

}  // namespace
}  // namespace karvel::scripted
