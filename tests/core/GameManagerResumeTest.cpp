// Going on with a game after a failed request: when the start question offers it, and where
// play takes up again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EndOfInput.h"
#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;

// The message every scripted connection failure carries; the start question's journal entries
// repeat it after "after: " or "still unreachable: ", so the expected entries are built from it
// rather than retyped.
constexpr const char* kLost = "Failed to connect on games.test:443";

// X on C1 can jump B2 to land on A3, and from there B4 to land on C5.
const std::string kChainStart =
    "00000000"
    "01010000"
    "20000000"
    "00000000";
// X has landed on (2,0), and the piece it passed over at (1,1) is gone. The piece still at (3,1)
// is the one a follow-up jump from (2,0) to (4,2) would take.
const std::string kAfterFirstJump =
    "00200000"
    "00010000"
    "00000000"
    "00000000";
const std::string kAfterChain =
    "00000000"
    "00000000"
    "00002000"
    "00000000";

// Journal entries are compared as exact text, so the body's key order ("to" before "from") must
// match what the controller sends.
const std::string kFirstJump =
    R"(POST /game/G/move {"player":"P","move":{"to":{"x":2,"y":0},"from":{"x":0,"y":2}}})";
const std::string kSecondJump =
    R"(POST /game/G/move {"player":"P","move":{"to":{"x":4,"y":2},"from":{"x":2,"y":0}}})";

// Keeps only the start-question entries, in journal order, so a case sees how often the question
// came and how each one offered resuming.
Journal startQuestions(const Journal& journal) {
    Journal starts;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(starts),
                 [](const std::string& entry) { return entry.starts_with("getGameStart"); });
    return starts;
}

// The entries from the first one equal to `entry` on.
Journal from(const Journal& journal, const std::string& entry) {
    // When `entry` is missing, the EXPECT records the failure and the journal returned is empty,
    // so the caller's comparison fails as well instead of reading past the end.
    const auto found = std::find(journal.begin(), journal.end(), entry);
    EXPECT_NE(found, journal.end()) << "no entry " << entry;
    return Journal(found, journal.end());
}

// Joins game "G" as player "P" of team 2 (X, to move first).
void joinAsX(ScriptedSession& s) {
    // The game-id question is answered "G", and the join reply puts the player on team 2.
    s.display.gameIdEntry.then("G");
    s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
}

// Each case compares the full sequence of start-question entries. In the third case, the join's
// poll fails (resumable after), the first resume's poll fails too (still unreachable), and the
// second resume gets a board whose next poll fails again (resumable after).
TEST_F(ControllerTest, StartQuestionOffersResumeOnlyForAGameThatCanGoOn) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSession&)> script;
        Journal starts;
    };
    const std::vector<Case> cases{
        {"no game held", [](ScriptedSession&) {}, {"getGameStart"}},
        {"a game broken off by a failed poll",
         [](ScriptedSession& s) {
             s.display.gameStart.then(StartChoice::JOIN);
             joinAsX(s);
             s.http.fail("/game/G", 0, kLost);
         },
         {"getGameStart", "getGameStart resumable after: " + std::string(kLost)}},
        {"a resume while the service is still out of reach, then one that answers",
         [](ScriptedSession& s) {
             // The three answers are consumed in order by successive start questions; the fourth
             // question has no answer left, and the run ends there.
             s.display.gameStart.then(StartChoice::JOIN)
                 .then(StartChoice::RESUME)
                 .then(StartChoice::RESUME);
             joinAsX(s);
             // Replies for "/game/G" are consumed in order: the poll after joining, the first
             // resume, the second resume (which answers), and the poll after it.
             s.http.fail("/game/G", 0, kLost);
             s.http.fail("/game/G", 0, kLost);
             s.http.reply("/game/G", 200, gameReply(1, 1, kOpening));
             s.http.fail("/game/G", 0, kLost);
         },
         {"getGameStart", "getGameStart resumable after: " + std::string(kLost),
          "getGameStart resumable still unreachable: " + std::string(kLost),
          "getGameStart resumable after: " + std::string(kLost)}},
        {"a game that ended",
         [](ScriptedSession& s) {
             s.display.gameStart.then(StartChoice::JOIN);
             joinAsX(s);
             s.http.reply("/game/G", 200, gameReply(2, 1, kOpening));
             // Answering true to play again returns to the start question, and since the game
             // ended it is not offered as resumable.
             s.display.again.then(true);
         },
         {"getGameStart", "getGameStart"}},
        {"leaving the difficulty question keeps the game, without a reason",
         [](ScriptedSession& s) {
             s.display.gameStart.then(StartChoice::JOIN).then(StartChoice::AI);
             joinAsX(s);
             s.http.fail("/game/G", 0, kLost);
             // The difficulty question ends in an error, so the held game stays resumable, but the
             // third entry carries no "after:" reason.
             s.display.aiLevel.thenThrow(std::runtime_error("Bad Input"));
         },
         {"getGameStart", "getGameStart resumable after: " + std::string(kLost),
          "getGameStart resumable"}},
        {"a creation that failed drops the game",
         [](ScriptedSession& s) {
             s.display.gameStart.then(StartChoice::JOIN).then(StartChoice::CREATE);
             joinAsX(s);
             s.http.fail("/game/G", 0, kLost);
             s.display.teamChoice.then(1);
             // The failed creation replaces the held game, so the third entry drops "resumable"
             // but still reports the creation's failure.
             s.http.fail("/create", 0, kLost);
         },
         {"getGameStart", "getGameStart resumable after: " + std::string(kLost),
          "getGameStart after: " + std::string(kLost)}},
        {"a join that failed drops the game",
         [](ScriptedSession& s) {
             s.display.gameStart.then(StartChoice::JOIN).then(StartChoice::JOIN);
             joinAsX(s);
             s.http.fail("/game/G", 0, kLost);
             s.display.gameIdEntry.then("H");
             // A 503 status fails with "Http Error #503", and that text, not kLost, becomes the
             // reason.
             s.http.fail("/game/H/join", 503, "Http Error #503");
         },
         {"getGameStart", "getGameStart resumable after: " + std::string(kLost),
          "getGameStart after: Http Error #503"}},
    };
    // Each case gets its own session, so scripted answers left over from one case cannot feed the
    // next; SCOPED_TRACE names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s;
        // The script is queued before makeManager because construction already talks to the
        // service; the last test sees the constructor alone send GET /status.
        c.script(s);
        s.makeManager();
        s.runToExit();
        EXPECT_EQ(startQuestions(s.takeJournal()), c.starts);
    }
}

// The move's POST fails, and RESUME polls the same board. The controller reports the move as not
// reached and asks the move question again, but never re-posts the jump.
TEST_F(ControllerTest, ResumeRedrawsTheBoardAndAsksForTheMoveAgainWithoutResending) {
    display.gameStart.then(StartChoice::JOIN).then(StartChoice::RESUME);
    joinAsX(*this);
    http.reply("/game/G", 200, gameReply(1, 2, kChainStart));
    http.fail("/game/G/move", 0, kLost);
    // The move never reached the service: the same board, still X to move.
    http.reply("/game/G", 200, gameReply(1, 2, kChainStart));
    // The first answer is the original jump. The second throws EndOfInput, so the repeated
    // question is journaled and the run then exits.
    display.moveFrom.then(Position{0, 2}).thenThrow(EndOfInput());
    display.moveTo.then(Position{2, 0});

    makeManager();
    runToExit();

    // Starting at the only POST, the expected tail holds no second POST, which shows the resume
    // did not resend.
    EXPECT_EQ(from(takeJournal(), kFirstJump),
              (Journal{
                  kFirstJump,
                  "getGameStart resumable after: " + std::string(kLost),
                  "GET /game/G",
                  "showBoard 2 true 1 " + kChainStart,
                  "showMoveReceipt not reached",
                  "requestNextMoveFrom 2 [(0,2)]",
                  "exit",
              }));
}

TEST_F(ControllerTest, ResumeInAJumpChainOffersTheFollowUpFromWhereThePieceStands) {
    // After the start question: the poll, its fresh board, the follow-up question's own board
    // and the question, then the end of the script.
    struct Case {
        const char* name;
        std::function<void(ScriptedSession&)> script;
        Journal afterResume;
    };
    const std::vector<Case> cases{
        {"the second jump failed and the service did not apply it",
         [](ScriptedSession& s) {
             // The first jump is answered, and the follow-up (2,0)->(4,2) is chosen. Its POST
             // fails, and the poll still shows kAfterFirstJump, so the follow-up is reported not
             // reached.
             s.http.reply("/game/G/move", 200, gameReply(1, 2, kAfterFirstJump));
             s.http.reply("/game/G", 200, gameReply(1, 2, kAfterFirstJump, true));
             s.display.followUp.then(Move{{2, 0}, {4, 2}});
             s.http.fail("/game/G/move", 0, kLost);
             s.http.reply("/game/G", 200, gameReply(1, 2, kAfterFirstJump, true));
         },
         {"GET /game/G", "showBoard 2 true 1 " + kAfterFirstJump, "showMoveReceipt not reached",
          "showBoard 2 true 1 " + kAfterFirstJump, "requestFollowUpMove 2 (2,0) [(4,2)]"}},
        {"the first jump's reply was lost but the service applied it",
         [](ScriptedSession& s) {
             // The POST fails, but the poll shows the jump applied, so the receipt says reached
             // and the follow-up is offered from (2,0).
             s.http.fail("/game/G/move", 0, kLost);
             s.http.reply("/game/G", 200, gameReply(1, 2, kAfterFirstJump, true));
         },
         {"GET /game/G", "showBoard 2 true 1 " + kAfterFirstJump, "showMoveReceipt reached",
          "showBoard 2 true 1 " + kAfterFirstJump, "requestFollowUpMove 2 (2,0) [(4,2)]"}},
        {"the first jump was answered, then a poll failed",
         [](ScriptedSession& s) {
             // The jump is answered, but the poll after it fails; on resume the poll answers with
             // the same board, and the follow-up is offered.
             s.http.reply("/game/G/move", 200, gameReply(1, 2, kAfterFirstJump));
             s.http.fail("/game/G", 0, kLost);
             s.http.reply("/game/G", 200, gameReply(1, 2, kAfterFirstJump, true));
         },
         {"GET /game/G", "showBoard 2 true 1 " + kAfterFirstJump, "showMoveReceipt reached",
          "showBoard 2 true 1 " + kAfterFirstJump, "requestFollowUpMove 2 (2,0) [(4,2)]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s;
        s.display.gameStart.then(StartChoice::JOIN).then(StartChoice::RESUME);
        joinAsX(s);
        s.http.reply("/game/G", 200, gameReply(1, 2, kChainStart));
        s.display.moveFrom.then(Position{0, 2});
        s.display.moveTo.then(Position{2, 0});
        c.script(s);
        s.makeManager();
        s.runToExit();

        // The slice starts at the resumable start question, so its first element is that entry and
        // its last should be "exit".
        Journal afterResume =
            from(s.takeJournal(), "getGameStart resumable after: " + std::string(kLost));
        // With a size of at least 2 guaranteed, begin()+1 and end()-1 below stay in range. A
        // failed ASSERT returns from the test, so the remaining cases are skipped.
        ASSERT_EQ(afterResume.size(), c.afterResume.size() + 2);
        EXPECT_EQ(Journal(afterResume.begin() + 1, afterResume.end() - 1), c.afterResume);
        EXPECT_EQ(afterResume.back(), "exit");
    }
}

TEST_F(ControllerTest, ResumeRequestsTheAiMoveAgainAtTheSameLevel) {
    const std::string afterAi =
        "20000000"
        "01111111"
        "02222222"
        "00000000";
    // The user takes team 1, and the AI plays team 2, which moves first.
    display.gameStart.then(StartChoice::AI).then(StartChoice::RESUME);
    // Only one difficulty answer is queued, so the repeated AI request has to reuse level 2 rather
    // than ask again.
    display.aiLevel.then(2);
    display.teamChoice.then(1);
    http.reply("/create", 200, R"({"id":"G","player":"P"})");
    http.reply("/game/G/ai/join", 200, "{}");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // The first AI-move request fails, which brings up the start question with resume offered.
    http.fail("/game/G/ai/move/", 0, kLost);
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    http.reply(
        "/game/G/ai/move/", 200,
        R"({"board":")" + afterAi +
            R"(","currentPlayer":1,"state":1,"lastMove":{"from":{"x":0,"y":2},"to":{"x":0,"y":0}}})");
    // State 2 ends the game, and answering false to play again leads to exit.
    http.reply("/game/G", 200, gameReply(2, 1, afterAi));
    display.again.then(false);

    makeManager();
    runToExit();

    // Both AI-move entries must be this exact text, the same player and the same level.
    const std::string aiMove = R"(POST /game/G/ai/move/ {"player":"P","level":2})";
    EXPECT_EQ(from(takeJournal(), aiMove),
              (Journal{
                  aiMove,
                  "getGameStart resumable after: " + std::string(kLost),
                  "GET /game/G",
                  "showBoard 2 false 1 " + std::string(kOpening),
                  aiMove,
                  // Marked from the first board drawn after the resume.
                  "markLastTurn left [(0,2)] landed [(0,0)] taken [(0,1)]",
                  "showBoard 1 true 1 " + afterAi,
                  "showLastMove 2 (0,2)->(0,0)",
                  "sleep 1",
                  "sleep 1",
                  "GET /game/G",
                  "showBoard 1 true 2 " + afterAi,
                  "endGame 2:0 1:0 " + afterAi,
                  "sleep 1",
                  "playAgain",
                  "exit",
              }));
}

TEST_F(ControllerTest, ResumeOfAGameStillWaitingForItsOpponentShowsTheJoinCodeAgain) {
    display.gameStart.then(StartChoice::CREATE).then(StartChoice::RESUME);
    display.teamChoice.then(1);
    http.reply("/create", 200, R"({"id":"G","player":"P"})");
    // The first poll after creation shows the game still waiting; the second fails and leads to
    // the start question.
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));
    http.fail("/game/G", 0, kLost);
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));

    makeManager();
    runToExit();

    EXPECT_EQ(from(takeJournal(), "getGameStart resumable after: " + std::string(kLost)),
              (Journal{
                  "getGameStart resumable after: " + std::string(kLost),
                  "GET /game/G",
                  "invite G",
                  "showWaitingForPlayer",
                  "waitForLeave 1",
                  "GET /game/G",  // once is enough
                  "waitForLeave 1",
                  "GET /game/G",
                  kStartAfterRepliesRanOut,
                  "exit",
              }));
}

TEST_F(ControllerTest, InputEndingOnTheServiceDownScreenLeavesThroughExit) {
    // EndOfInput is thrown while the error screen shows; the constructor is expected to turn it
    // into ProgramExit after journaling "exit".
    display.whileErrorShown = [] { throw EndOfInput(); };
    EXPECT_THROW(GameManager(api, display, fakeHooks()), ProgramExit);
    EXPECT_EQ(takeJournal(),
              (Journal{"GET /status",
                       "displayError KARVEL_GAME_MANAGER_ERROR: Service not available", "exit"}));
}

}  // namespace
}  // namespace karvel::scripted
