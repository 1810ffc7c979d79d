// Games between two people: short codes, the creator's wait, presence, an absent opponent and
// the claim of the win, forfeits, and watching someone else's game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ControllerFixture.h"

namespace karvel::scripted {
namespace {

using Journal = std::vector<std::string>;

// A short code, typed as the game id in the join and watch tests and returned by create in others;
// the expected watch pages and short-code entries are built from it.
constexpr const char* kCode = "K7QX-M2PD";

// Builds a poll reply that also reports an absent player. gameReply's text loses its closing brace
// and gains an "absent" object plus two braces: one closes that object and one closes the reply.
// For absentTeam 1 and seconds 15 the text ends in ,"absent":{"team":1,"seconds":15}}.
std::string withAbsence(int state, int currentPlayer, const std::string& board, int absentTeam,
                        int seconds) {
    std::string reply = gameReply(state, currentPlayer, board);
    // Relies on gameReply's text ending in the object's closing brace, which is dropped so that
    // the new field lands inside the object.
    reply.pop_back();
    return reply + R"(,"absent":{"team":)" + std::to_string(absentTeam) + R"(,"seconds":)" +
           std::to_string(seconds) + "}}";
}

// Builds the reply of an ended game (state 2, team 2 to move, opening board) that names a team
// under one extra field. endedBy("left", 1) ends in ,"left":1}, and every reply it builds carries
// the opening board, whatever the field says.
std::string endedBy(const std::string& field, int team) {
    std::string reply = gameReply(2, 2, kOpening);
    reply.pop_back();
    return reply + R"(,")" + field + R"(":)" + std::to_string(team) + "}";
}

// Matches a whole journal entry exactly, unlike countStarting's prefix test.
bool holdsEntry(const Journal& journal, const std::string& entry) {
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// Counts the entries that begin with start; the result is the iterator difference type, which the
// tests compare against plain int counts.
long countStarting(const Journal& journal, const std::string& start) {
    return std::count_if(journal.begin(), journal.end(),
                         [&start](const std::string& e) { return e.starts_with(start); });
}

// The joiner (X, team 2) of game G as player P; the creator O is to move from the first poll.
void joinAsX(ScriptedSession& s) {
    s.display.gameStart.then(StartChoice::JOIN);
    s.display.gameIdEntry.then("G");
    // Team 2 comes from the join reply, and the id it returns equals the typed one, so every later
    // request goes to /game/G with player P.
    s.http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
}

// Joins by short code: the code is looked up first, and the join goes to the id the lookup
// returns. Team 1 has already left at the first poll, so the run ends after that one poll.
TEST_F(ControllerTest, AShortCodeIsResolvedThenJoined) {
    display.gameStart.then(StartChoice::JOIN);
    display.gameIdEntry.then(kCode);
    http.reply(std::string("/code/") + kCode, 200, R"({"id":"G"})");
    http.reply("/game/G/join", 200, R"({"id":"G","player":"P","team":2})");
    http.reply("/game/G", 200, endedBy("left", 1));
    display.again.then(false);
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    // Only the first four entries are compared; what follows the join is the ended game's output.
    EXPECT_EQ(Journal(journal.begin(), journal.begin() + 4),
              (Journal{"getGameStart", "getGameId", std::string("GET /code/") + kCode,
                       "GET /game/G/join"}));
    // The result links the watch page by the code the player typed.
    EXPECT_EQ(display.lastEnd.watchPage, std::string("https://games.test/watch/") + kCode);
}

// A 404 from the code lookup, given through http.fail with a message body, shows the service's
// message on the id line, and no join is sent for the code.
TEST_F(ControllerTest, ACodeNoGameHasKeepsThePlayerOnTheIdLineWithTheServicesWords) {
    display.gameStart.then(StartChoice::JOIN);
    display.gameIdEntry.then(kCode);
    http.fail(std::string("/code/") + kCode, 404, "Not Found",
              R"({"message":"No game has this code"})");
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    EXPECT_FALSE(holdsEntry(journal, "GET /game/" + std::string(kCode) + "/join"));
    EXPECT_TRUE(holdsEntry(journal, "refuseGameId No game has this code"));
}

// Creates with a code: the short-code entry carries both the code and a watch page built from it,
// unlike the id-based page used when no code is returned.
TEST_F(ControllerTest, TheCreatorSeesTheCodeWaitsAndMayCancel) {
    display.gameStart.then(StartChoice::CREATE).then(StartChoice::AI);
    display.teamChoice.then(1);
    http.reply("/create", 200, R"({"id":"G","player":"P","code":"K7QX-M2PD"})");
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));
    http.reply("/game/G/leave/P", 200, endedBy("left", 1));
    // There is one answer per waitForLeave. After the first, the wait goes on to another poll; the
    // second asks to leave, which is sent as GET /game/G/leave/P.
    display.leaves = {false, true};
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    // Fourteen entries are compared; no level answer is scripted after getAiLevel, and the run
    // exits there.
    EXPECT_EQ(Journal(journal.begin(), journal.begin() + 14),
              (Journal{
                  "getGameStart",
                  "getTeamChoice",
                  R"(POST /create {"startingAs":1})",
                  "invite G",
                  "showShortCode K7QX-M2PD https://games.test/watch/K7QX-M2PD",
                  "showWaitingForPlayer",
                  "GET /game/G",
                  "waitForLeave 1",
                  "GET /game/G",
                  "waitForLeave 1",
                  // Esc: the service ends the game, and the start question comes back, without
                  // the play-again question and with nothing to resume.
                  "GET /game/G/leave/P",
                  "getGameStart",
                  "getAiLevel",
                  "exit",
              }));
}

// Presence (GET /game/G/presence/P) goes out three ticks after the last one, counting sleeps and
// display pulses alike. The first follows three sleeps; the next follows one sleep and two pulses,
// at the piece question.
TEST_F(ControllerTest, PresenceGoesEveryThreeSecondsInAGameBetweenPeopleOnly) {
    joinAsX(*this);
    // Four polls with team 1 to move keep X waiting long enough for the first presence to go out
    // before its turn.
    for (int i = 0; i < 4; ++i) {
        http.reply("/game/G", 200, gameReply(1, 1, kOpening));
    }
    // Then X thinks for 4 s at the piece question: presence goes on meanwhile.
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // Four pulses run while the piece question is open; no piece is then chosen, so a sleep
    // follows.
    display.pulsesPerQuestion = 4;
    display.moveFrom.then(std::nullopt);
    letClockRun();
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    const auto question = std::find_if(journal.begin(), journal.end(), [](const std::string& e) {
        return e.starts_with("requestNextMoveFrom");
    });
    // The ASSERT stops the test before the iterator is used if the question never came.
    ASSERT_NE(question, journal.end());
    EXPECT_EQ(Journal(journal.begin(), question),
              (Journal{"getGameStart", "getGameId", "GET /game/G/join", "GET /game/G",
                       "showBoard 1 false 1 " + std::string(kOpening), "sleep 1", "GET /game/G",
                       "sleep 1", "GET /game/G", "sleep 1", "GET /game/G", "GET /game/G/presence/P",
                       "sleep 1", "GET /game/G", "showBoard 2 true 1 " + std::string(kOpening)}));
    // Checks the six entries after the question: the pulses with a presence between them, then the
    // sleep after the unanswered question.
    EXPECT_EQ(Journal(question + 1, question + 7),
              (Journal{"pulse", "pulse", "GET /game/G/presence/P", "pulse", "pulse", "sleep 1"}));
}

// Uses the same pulse set-up as the presence test, but against the AI. The create reply carries a
// code, yet neither presence nor a short code goes out.
TEST_F(ControllerTest, AnAiGameSendsNoPresence) {
    display.gameStart.then(StartChoice::AI);
    display.aiLevel.then(0);
    display.teamChoice.then(2);
    http.reply("/create", 200, R"({"id":"G","player":"P","code":"K7QX-M2PD"})");
    http.reply("/game/G/ai/join", 200, "{}");
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    display.pulsesPerQuestion = 5;
    display.moveFrom.then(std::nullopt);
    letClockRun();
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    EXPECT_EQ(countStarting(journal, "pulse"), 5);
    EXPECT_EQ(countStarting(journal, "GET /game/G/presence"), 0);
    EXPECT_EQ(countStarting(journal, "showShortCode"), 0);
}

TEST_F(ControllerTest, AnAbsentOpponentIsCountedAndTheClaimOfferedOnlyOnceDue) {
    joinAsX(*this);
    // Reported from 15 s: the service's abandonment time is not below 15 s, so the claim waits
    // for 60 s; the opponent comes back before.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 15));
    // Each reported absence of the opponent is shown with its seconds; no offer comes at 15 or 16.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 16));
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 2, 16));  // we are not the opponent
    // Away again, now for the whole abandonment time.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 15));
    // At 60 seconds the abandonment time is reached, and the claim is offered once, with the
    // seconds.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 60));
    // KEEP_WAITING declines the offer; the next report, at 61 s, is only shown.
    display.claims.then(ClaimAnswer::KEEP_WAITING);
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 61));
    makeManager();
    runToExit();
    // Keeps only absence, offer and claim entries, so the check also proves that no claim request
    // was sent.
    Journal absences;
    for (const std::string& entry : takeJournal()) {
        if (entry.starts_with("showOpponentAbsence") || entry.starts_with("offerClaim") ||
            entry.starts_with("GET /game/G/claim")) {
            absences.push_back(entry);
        }
    }
    EXPECT_EQ(absences, (Journal{"showOpponentAbsence 15", "showOpponentAbsence 16",
                                 "showOpponentAbsence none", "showOpponentAbsence 15",
                                 "showOpponentAbsence 60", "offerClaim 60",
                                 // Kept waiting: offered again a whole abandonment time later.
                                 "showOpponentAbsence 61"}));
}

TEST_F(ControllerTest, AClaimEndsTheGameWonByThePlayerWhoStayed) {
    joinAsX(*this);
    // Reported at 3 s: the service's abandonment time is that short, and over.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 3));
    // One poll runs while the offer is open; its 4 s report is passed to the offer as stillAway 4
    // before the answer is read.
    display.checksWhileOffered = 1;
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 4));
    display.claims.then(ClaimAnswer::CLAIM);
    // The claim is a GET carrying the player id in its path; both it and the next poll report that
    // team 1 abandoned.
    http.reply("/game/G/claim/P", 200, endedBy("abandoned", 1));
    http.reply("/game/G", 200, endedBy("abandoned", 1));
    display.again.then(false);
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    const auto offer = std::find(journal.begin(), journal.end(), "offerClaim 3");
    ASSERT_NE(offer, journal.end());
    // Checks the entries right after the offer: the poll made while it waits, that poll's report,
    // the claim, and the pause.
    EXPECT_EQ(Journal(offer, offer + 5), (Journal{"offerClaim 3", "GET /game/G", "stillAway 4",
                                                  "GET /game/G/claim/P", "sleep 1"}));
    // The result names team 1 as forfeiting by abandonment and is shown to the user's team 2.
    EXPECT_EQ(display.lastEnd.forfeitedBy, 1);
    EXPECT_TRUE(display.lastEnd.abandoned);
    EXPECT_EQ(display.lastEnd.team, 2);
}

TEST_F(ControllerTest, TheOfferGoesWhenTheOpponentIsBackAndARefusedClaimIsShown) {
    joinAsX(*this);
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 3));
    display.checksWhileOffered = 1;
    // Back: the poll while the offer waits no longer reports them.
    http.reply("/game/G", 200, gameReply(1, 1, kOpening));
    // The opponent is away again after the first offer goes; the scripted CLAIM then meets a 409
    // from the service.
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 5));
    http.reply("/game/G", 200, withAbsence(1, 1, kOpening, 1, 6));
    display.claims.then(ClaimAnswer::CLAIM);
    // A refusal given through http.fail surfaces as a displayError carrying the service's message.
    http.fail("/game/G/claim/P", 409, "Conflict", R"({"message":"Your opponent is back"})");
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    const auto offer = std::find(journal.begin(), journal.end(), "offerClaim 3");
    ASSERT_NE(offer, journal.end());
    // stillAway none tells the open offer that the opponent is no longer reported.
    EXPECT_EQ(Journal(offer, offer + 3),
              (Journal{"offerClaim 3", "GET /game/G", "stillAway none"}));
    EXPECT_TRUE(holdsEntry(journal, "displayError KARVEL_API_ERROR: Your opponent is back"));
    // Play goes on after the refusal: the game is polled again.
    EXPECT_EQ(journal[journal.size() - 3], "GET /game/G");
}

// Each case runs in a fresh ScriptedSession, so its replies and answers do not mix with another
// case's.
TEST_F(ControllerTest, LeavingOrAbandoningIsAForfeitWhateverTheIslandsSay) {
    const struct {
        std::string field;
        int team;
        bool abandoned;
    } cases[] = {{"left", 1, false}, {"abandoned", 1, true}, {"abandoned", 2, true}};
    for (const auto& c : cases) {
        ScriptedSession s;
        joinAsX(s);
        s.http.reply("/game/G", 200, endedBy(c.field, c.team));
        s.display.again.then(false);
        s.makeManager();
        s.runToExit();
        // Streaming the field labels any failure with its case.
        EXPECT_EQ(s.display.lastEnd.forfeitedBy, c.team) << c.field;
        EXPECT_EQ(s.display.lastEnd.abandoned, c.abandoned) << c.field;
        EXPECT_EQ(s.display.lastEnd.stuckTeam, 0) << c.field;
        EXPECT_EQ(s.display.lastEnd.team, 2) << c.field;
    }
}

TEST_F(ControllerTest, AWatcherFollowsAWholeGameAndSendsNothingInItsName) {
    // X jumps from C1 over B1 to A1, then ends the turn.
    const std::string afterX =
        "20000000"
        "01111111"
        "02222222"
        "00000000";
    // Watches twice: the first watch resolves the short code, and the second goes straight to id
    // G.
    display.gameStart.then(StartChoice::WATCH).then(StartChoice::WATCH);
    display.gameIdEntry.then(kCode).then("G");
    http.reply(std::string("/code/") + kCode, 200, R"({"id":"G"})");
    http.reply("/game/G", 200, gameReply(0, 1, kOpening));
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // With canPass true and team 2 still to move, X is in the middle of a chain, and the turn so
    // far is marked.
    http.reply("/game/G", 200, gameReply(1, 2, afterX, true));
    http.reply("/game/G", 200, gameReply(1, 1, afterX));
    http.reply("/game/G", 200, endedBy("left", 1));
    // This is requested because asksForAnalysis is set; the ended game is followed by the analysis
    // entry.
    http.reply("/game/G/analysis", 200, R"({"value":0,"steps":[]})");
    display.asksForAnalysis = true;
    // The second time the watcher leaves with Esc at once.
    http.reply("/game/G", 200, gameReply(1, 2, kOpening));
    // Five leave answers let the watching go on; the sixth, true, ends the second watch after its
    // first board.
    display.leaves = {false, false, false, false, false, true};
    makeManager();
    runToExit();
    const Journal journal = takeJournal();
    for (const std::string& entry : journal) {
        // The watcher's requests never carry a player id in their path and never use POST.
        EXPECT_FALSE(entry.find("/P") != std::string::npos) << entry;
        EXPECT_FALSE(entry.starts_with("POST")) << entry;
    }
    Journal shown;
    for (const std::string& entry : journal) {
        // Keeps the board, mark, end, start and analysis entries, leaving polls and sleeps out of
        // the comparison.
        if (entry.starts_with("showWatchedBoard") || entry.starts_with("markLastTurn") ||
            entry.starts_with("endWatchedGame") || entry.starts_with("getGameStart") ||
            entry.starts_with("analysis")) {
            shown.push_back(entry);
        }
    }
    EXPECT_EQ(shown, (Journal{
                         "getGameStart",
                         "markLastTurn none",
                         "showWatchedBoard 1 0 " + std::string(kOpening),
                         "markLastTurn none",
                         "showWatchedBoard 2 1 " + std::string(kOpening),
                         // X's first jump of a chain, then the whole turn once O is to move.
                         "markLastTurn left [(0,2)] landed [(0,0)] taken [(0,1)]",
                         "showWatchedBoard 2 1 " + afterX,
                         "markLastTurn left [(0,2)] landed [(0,0)] taken [(0,1)]",
                         "showWatchedBoard 1 1 " + afterX,
                         // No turn leads from there to the board of the end: nothing is marked.
                         "markLastTurn none",
                         "showWatchedBoard 2 2 " + std::string(kOpening),
                         "endWatchedGame 2:0 1:0 " + std::string(kOpening) + " forfeited by 1",
                         "analysis",
                         "markLastTurn none",
                         "getGameStart",
                         "markLastTurn none",
                         "showWatchedBoard 2 1 " + std::string(kOpening),
                         "markLastTurn none",
                         "getGameStart",
                     }));
}

}  // namespace
}  // namespace karvel::scripted
