// Hints in move questions and the analysis at the play-again question: the controller asks the
// service when the display asks it, and a failure costs only the hint or the analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;

// X to move at the opening: 3C keeps the draw, 1C loses by 2.
constexpr const char* kOpeningHint =
    R"({"value":0,"moves":[)"
    R"({"team":2,"from":{"x":0,"y":2},"to":{"x":0,"y":0},"value":-2},)"
    R"({"team":2,"from":{"x":2,"y":2},"to":{"x":2,"y":0},"value":0}]})";

constexpr const char* kSentMove =
    R"(POST /game/G/move {"player":"P","move":{"to":{"x":0,"y":0},"from":{"x":0,"y":2}}})";

// An AI game in which the user plays X and asks for a hint in both questions of the first
// move, then moves 1C to 1A all the same.
void startAiGameAskingForHints(ScriptedSession& s) {
    s.http.reply("/create", 200, R"({"id":"G","player":"P"})");
    s.http.reply("/game/G/ai/join", 200, "{}");
    s.http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    s.display.gameStart.then(StartChoice::AI);
    s.display.aiLevel.then(2);
    s.display.teamChoice.then(2);
    s.display.moveFrom.then(Position{0, 2});
    s.display.moveTo.then(Position{0, 0});
    s.display.asksForHints = true;
}

// The journal's entries that start with `prefix`.
Journal entriesStarting(const Journal& journal, const std::string& prefix) {
    Journal found;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(found),
                 [&prefix](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    return found;
}

TEST_F(ControllerTest, AHintAdvisesOnEachQuestionAndTheAnswerStaysThePlayers) {
    startAiGameAskingForHints(*this);
    http.reply("/game/G/hint/P", 200, kOpeningHint);
    http.reply("/game/G/hint/P", 200, kOpeningHint);
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    const auto from = std::find(
        journal.begin(), journal.end(),
        "requestNextMoveFrom 2 " + squaresText(Board::newGame().getPositionsWithMoves(2)));
    ASSERT_NE(from, journal.end());
    EXPECT_EQ(Journal(from + 1, from + 5),
              (Journal{"GET /game/G/hint/P", "hint Hint: 3C keeps a draw at (2,2)",
                       "requestNextMoveTo 2 [(0,0) (2,0)]", "GET /game/G/hint/P"}));
    EXPECT_EQ(*(from + 5), "hint Hint: 1C to 1A, you lose by 2 at (0,0)");
    EXPECT_EQ(*(from + 6), kSentMove);
}

// Whatever becomes of the request, the line says so and the move question goes on to the move.
TEST_F(ControllerTest, AFailedHintIsALineAndPlayGoesOn) {
    const struct {
        int status;  // 0: the request fails
        std::string body;
        std::string line;
    } cases[] = {
        {409, R"({"message":"It is not your turn."})", "hint No hint: It is not your turn."},
        {0, "", "hint No hint: Failed to connect on scripted:443"},
        {200, R"({"value":0,"moves":"none"})",
         "hint No hint: The service's analysis cannot be used: "},
        {200, "not JSON", "hint No hint: "},
        // A hint for another position advises nothing on this question.
        {200, R"({"value":0,"moves":[{"from":{"x":0,"y":1},"to":{"x":0,"y":3},"value":0}]})",
         "hint No hint: the service's hint is for another position."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedSession s;
        startAiGameAskingForHints(s);
        if (c.status == 0) {
            s.http.fail("/game/G/hint/P", 0, "Failed to connect on scripted:443");
        } else {
            s.http.reply("/game/G/hint/P", c.status, c.body);
        }
        s.makeManager();
        s.runToExit();
        const Journal journal = s.takeJournal();
        const Journal hints = entriesStarting(journal, "hint ");
        ASSERT_EQ(hints.size(), 2U);
        EXPECT_EQ(hints[0].rfind(c.line, 0), 0U) << hints[0];
        EXPECT_EQ(entriesStarting(journal, "POST /game/G/move"), Journal{kSentMove});
        EXPECT_TRUE(entriesStarting(journal, "displayError").empty());
    }
}

TEST_F(ControllerTest, AGameBetweenTwoPeopleGivesNoHintsAndAsksNothing) {
    display.gameStart.then(StartChoice::JOIN);
    display.gameIdEntry.then("G");
    http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    display.moveFrom.then(std::nullopt);
    display.asksForHints = true;
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    EXPECT_EQ(entriesStarting(journal, "hint "),
              Journal{"hint Hints are only given in games against the AI."});
    EXPECT_TRUE(entriesStarting(journal, "GET /game/G/hint").empty());
}

// Joins game "G"; its first poll ends it, and the play-again question asks for the analysis.
void endGameAndAskForAnalysis(ScriptedSession& s) {
    s.display.gameStart.then(StartChoice::JOIN);
    s.display.gameIdEntry.then("G");
    s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":1})");
    s.http.reply("/game/G", 200, gameReply(2, 1, kOpening));
    s.display.again.then(false);
    s.display.asksForAnalysis = true;
}

TEST_F(ControllerTest, ThePlayAgainQuestionGetsTheAnalysisOfTheGameJustPlayed) {
    const struct {
        int status;
        std::string body;
        std::string entry;
    } cases[] = {
        {200,
         R"({"value":0,"steps":[{"team":2,"from":{"x":2,"y":2},"to":{"x":2,"y":0},)"
         R"("before":0,"after":0,"best":[]}]})",
         "analysis (2,2)->(2,0)"},
        {403, R"({"message":"The game is still in play."})",
         "analysis failed: No analysis: The game is still in play."},
        // A step the rules do not allow: the analysis is refused, not shown wrong.
        {200,
         R"({"value":0,"steps":[{"team":1,"from":{"x":2,"y":1},"to":{"x":2,"y":3},)"
         R"("before":0,"after":0,"best":[]}]})",
         "analysis failed: No analysis: The service's analysis cannot be used: step 1 is not by "
         "the team to move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedSession s;
        endGameAndAskForAnalysis(s);
        s.http.reply("/game/G/analysis", c.status, c.body);
        s.makeManager();
        s.runToExit();
        const Journal journal = s.takeJournal();
        const auto again = std::find(journal.begin(), journal.end(), "playAgain");
        ASSERT_NE(again, journal.end());
        EXPECT_EQ(Journal(again + 1, again + 3), (Journal{"GET /game/G/analysis", c.entry}));
        EXPECT_EQ(journal.back(), "exit") << "the play-again answer still decides";
    }
}

}  // namespace
}  // namespace karvel::scripted
