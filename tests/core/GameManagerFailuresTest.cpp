// The play loop's handler, the status check, and failed requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EndOfInput.h"
#include "error/EndGameInterrupt.h"
#include "error/OccupiedSpaceError.h"
#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;

// True when an exact entry appears anywhere in the journal.
bool contains(const Journal& journal, const std::string& entry) {
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// The status check runs when the manager is built. All three ways of failing it give the same
// error line, then the exit.
TEST_F(ControllerTest, ServiceThatDoesNotAnswerEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void(ScriptedApi&)> script;
    };
    // With no scripted reply, the request gets no answer. fail and reply both return status 503,
    // by the two routes the service's answer can take.
    const std::vector<Case> cases{
        {"no connection", [](ScriptedApi&) {}},
        {"error status", [](ScriptedApi& api) { api.fail("/status", 503, "Http Error #503"); }},
        {"error status reaching onResponse",
         [](ScriptedApi& api) { api.reply("/status", 503, ""); }},
    };
    for (const Case& c : cases) {
        ScriptedSession s;
        c.script(s.http);
        // The manager is built directly, not with makeManager, so the ProgramExit thrown by the
        // constructor is caught by this check.
        EXPECT_THROW(GameManager(s.api, s.display, s.fakeHooks()), ProgramExit) << c.name;
        EXPECT_EQ(s.takeJournal(), (Journal{"GET /status",
                                            "displayError KARVEL_GAME_MANAGER_ERROR: Service not "
                                            "available",
                                            "exit"}))
            << c.name;
    }
}

TEST_F(ControllerTest, StatusCheckAcceptsAnySuccessWhateverTheBody) {
    // A redirect status with a body that is not JSON still passes the check; the body is not read.
    http.reply("/status", 302, "not json at all");
    GameManager made(api, display, fakeHooks());
    // Building the manager sends only the status request and sets no game, ids or playing state.
    EXPECT_EQ(takeJournal(), (Journal{"GET /status"}));
    EXPECT_FALSE(made.isPlaying);
    EXPECT_FALSE(made.gameId.has_value());
    EXPECT_FALSE(made.playerId.has_value());
}

TEST_F(ControllerTest, LeavingEndsTheProgramWithoutThePlayAgainQuestion) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDisplay&)> script;
    };
    // Every way of leaving, by Esc or by the input ending, and at any question. Each must reach
    // one exit without asking to play again or writing a trace line.
    const std::vector<Case> cases{
        {"Esc at the start question",
         [](ScriptedDisplay& d) { d.gameStart.thenThrow(error::EndGameInterrupt()); }},
        {"input ends at the start question",
         [](ScriptedDisplay& d) { d.gameStart.thenThrow(EndOfInput()); }},
        {"Esc during set-up",
         [](ScriptedDisplay& d) {
             d.gameStart.then(StartChoice::AI);
             d.aiLevel.then(0);
             d.teamChoice.thenThrow(error::EndGameInterrupt());
         }},
        {"Esc at a move question",
         [](ScriptedDisplay& d) {
             d.gameStart.then(StartChoice::JOIN);
             d.gameIdEntry.then("G");
             d.moveFrom.thenThrow(error::EndGameInterrupt());
         }},
        {"input ends at a move question",
         [](ScriptedDisplay& d) {
             d.gameStart.then(StartChoice::JOIN);
             d.gameIdEntry.then("G");
             d.moveFrom.thenThrow(EndOfInput());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s;
        // The join and poll replies are scripted for every case; only the cases that join reach
        // them.
        s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
        s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
        c.script(s.display);
        s.makeManager();
        s.runToExit();
        const Journal entries = s.takeJournal();
        EXPECT_FALSE(contains(entries, "playAgain"));
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "exit"), 1);
        EXPECT_EQ(entries.back(), "exit");
        EXPECT_EQ(s.out.str(), "");
    }
}

// A request that got no answer is a lost connection; one that the service refused says what it
// refused, in the reply's words where it has some; the diagnostic line is the same for both.
TEST_F(ControllerTest, FailedRequestIsTracedAndTheGameCanBeResumed) {
    struct Case {
        std::int32_t status;
        std::string text;
        std::string body;
        std::string reason;
    };
    // A status of 0 means no answer. 503 also counts as "after", even when its body has a message.
    // Another refusal quotes a non-empty "message" from a JSON body, and otherwise falls back to a
    // generic text naming the status.
    const std::vector<Case> cases{
        {0, "Failed to connect on games.test:443", "",
         "after: Failed to connect on games.test:443"},
        {0, "Invalid URL", "", "after: Invalid URL"},
        {503, "Http Error #503", R"({"message":"busy"})", "after: Http Error #503"},
        {409, "Http Error #409", R"({"message":"The game already has two players"})",
         "refused: The game already has two players"},
        {404, "Http Error #404", "<html>Not here</html>",
         "refused: The service refused the request (Http Error #404)"},
        {400, "Http Error #400", R"({"message":""})",
         "refused: The service refused the request (Http Error #400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedSession s;
        s.http.reply("/create", 200, R"({"id":"G","player":"P"})");
        s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
        // Replies for one path are used in the order scripted: the first poll succeeds, the second
        // fails, and the poll after the resume succeeds.
        s.http.fail("/game/G", c.status, c.text, c.body);
        s.http.reply("/game/G", 200, gameReply(2, 2, kOpening));
        // Answers queued with then are given in order: create first, then resume after the
        // failure.
        s.display.gameStart.then(StartChoice::CREATE).then(StartChoice::RESUME);
        s.display.teamChoice.then(1);
        s.display.again.then(false);

        s.makeManager();
        s.runToExit();

        // The diagnostic line is the same whatever the reason, and carries only the request's
        // error text.
        EXPECT_EQ(s.out.str(), "GameManager.cpp:264: " + c.text + "\n");
        EXPECT_EQ(s.takeJournal(), (Journal{
                                       "getGameStart",
                                       "getTeamChoice",
                                       R"(POST /create {"startingAs":1})",
                                       "invite G",
                                       "showShortCode  https://games.test/watch/G",
                                       "showWaitingForPlayer",
                                       "GET /game/G",
                                       "showBoard 2 false 1 " + std::string(kOpening),
                                       "sleep 1",
                                       "GET /game/G",
                                       "getGameStart resumable " + c.reason,
                                       "GET /game/G",
                                       // Drawn afresh, though only the state has changed.
                                       "showBoard 2 false 2 " + std::string(kOpening),
                                       "endGame 2:0 1:0 " + std::string(kOpening),
                                       "sleep 1",
                                       "playAgain",
                                       "exit",
                                   }));
        // Resuming keeps the ids and team from the creation, so the poll goes on with the same
        // game.
        EXPECT_EQ(s.manager->gameId, "G");
        EXPECT_EQ(s.manager->playerId, "P");
        EXPECT_EQ(s.manager->team, 1);
    }
}

TEST_F(ControllerTest, ReplyThatIsNotJsonIsTraced) {
    // A body that is not JSON, sent with a success status, makes reading the creation reply fail.
    http.reply("/create", 200, "<html>busy</html>");
    display.gameStart.then(StartChoice::CREATE);
    display.teamChoice.then(1);

    makeManager();
    runToExit();

    const std::string written = out.str();
    const std::string prefix = "GameManager.cpp:264: ";
    EXPECT_TRUE(written.starts_with(prefix + "[json.exception.parse_error.101]")) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
    const Journal entries = takeJournal();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(Journal(entries.begin(), entries.begin() + 3),
              (Journal{"getGameStart", "getTeamChoice", R"(POST /create {"startingAs":1})"}));
    // The trace line, without its prefix and final newline, is the reason given at the next start
    // question.
    EXPECT_EQ(entries[3], "getGameStart after: " +
                              written.substr(prefix.size(), written.size() - prefix.size() - 1))
        << "the reply's failure is the reason, as traced";
    EXPECT_EQ(entries[4], "exit");
    // The unreadable reply set no game id.
    EXPECT_FALSE(manager->gameId.has_value());
}

TEST_F(ControllerTest, FailuresThatAreNotRecordsAreTracedAndPlayStartsOver) {
    struct Case {
        std::function<void(ScriptedDisplay&)> script;
        std::string line;
    };
    // runtime_error gives its what() text, a thrown std::string gives the string itself, and any
    // other thrown value gives "unknown failure".
    const std::vector<Case> cases{
        {[](ScriptedDisplay& d) { d.aiLevel.thenThrow(std::runtime_error("Bad Input")); },
         "GameManager.cpp:264: Bad Input\n"},
        {[](ScriptedDisplay& d) { d.aiLevel.thenThrow(std::string("plain text")); },
         "GameManager.cpp:264: plain text\n"},
        {[](ScriptedDisplay& d) { d.aiLevel.thenThrow(42); },
         "GameManager.cpp:264: unknown failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedSession s;
        s.display.gameStart.then(StartChoice::AI);
        c.script(s.display);
        s.makeManager();
        s.runToExit();
        EXPECT_EQ(s.out.str(), c.line);
        // These failures show no error on the display. The next start question carries no reason,
        // unlike after a failed request.
        EXPECT_EQ(s.takeJournal(), (Journal{"getGameStart", "getAiLevel", "getGameStart", "exit"}));
    }
}

TEST_F(ControllerTest, ErrorRecordsAreShownAndPlayStartsOver) {
    display.gameStart.then(StartChoice::CREATE).then(StartChoice::AI);
    // An error record, base class or derived, is shown as "TYPE: message" and writes no trace
    // line. Play then goes back to the start question.
    display.teamChoice.thenThrow(common::errors::Error("SOME_FAILURE", "Something broke"));
    display.aiLevel.thenThrow(error::OccupiedSpaceError(Position{1, 2}, 1));

    makeManager();
    runToExit();

    EXPECT_EQ(takeJournal(),
              (Journal{
                  "getGameStart",
                  "getTeamChoice",
                  "displayError SOME_FAILURE: Something broke",
                  "getGameStart",
                  "getAiLevel",
                  R"(displayError OCCUPIED_SPACE_ERROR: Position "{x: 1, y: 2}" taken by 1)",
                  "getGameStart",
                  "exit",
              }));
    EXPECT_EQ(out.str(), "");
}

TEST_F(ControllerTest, RejectedCreationLeavesNoIdsOfTheEarlierGame) {
    // The first game, J, is already over on its first poll; play again is accepted, and then a new
    // game is created.
    http.reply("/game/J/join", 200, R"({"id":"J","player":"R","team":2})");
    http.reply("/game/J", 200, gameReply(2, 1, kOpening));
    http.reply("/create", 400, R"({"message":"No seats left"})");
    display.gameStart.then(StartChoice::JOIN).then(StartChoice::CREATE);
    display.gameIdEntry.then("J");
    display.again.then(true);
    display.teamChoice.then(1);

    makeManager();
    runToExit();

    const Journal entries = takeJournal();
    ASSERT_GE(entries.size(), 6u);
    // Only the last six entries are checked, which covers the rejected creation and what follows
    // it.
    EXPECT_EQ(Journal(entries.end() - 6, entries.end()),
              (Journal{
                  "getTeamChoice",
                  R"(POST /create {"startingAs":1})",
                  "displayError KARVEL_API_ERROR: No seats left",
                  // Polling starts all the same, without an id, and fails.
                  "GET /game/",
                  // Nothing to resume: the creation took the ids of the earlier game away.
                  "getGameStart after: Failed to connect on scripted:443",
                  "exit",
              }));
    // Both ids are cleared, so the start question can offer no resume, as its reason line shows.
    EXPECT_FALSE(manager->gameId.has_value());
    EXPECT_FALSE(manager->playerId.has_value());
    EXPECT_EQ(manager->team, 2);  // the reply never came, so the team is the earlier one
    EXPECT_EQ(out.str(), "GameManager.cpp:264: Failed to connect on scripted:443\n");
}

}  // namespace
}  // namespace karvel::scripted
