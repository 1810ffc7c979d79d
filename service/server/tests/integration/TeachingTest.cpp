// Move history, the turns a watcher reads, analysis, hints and leaving, through the real service:
// the values it gives are the engine's, and each refusal comes with its status and message.
#include <sqlite3.h>

#include <random>

#include "ExactAnalysis.h"
#include "HardAi.h"
#include "Referee.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

// A well-formed id of 32 hex digits that belongs to no seat in these tests, so refusals of it test
// membership rather than format; the malformed "nobody" gets 400 instead.
const std::string kStranger = "0123456789abcdef0123456789abcdef";

class TeachingTest : public ServiceFixture {
protected:
    // Every test starts the service with these limits, except OldSchemaTest, which must write its
    // database before the first start.
    void SetUp() override { startWithRoomForAGame(); }
    // Hints and analyses count against the address's bucket: room for a whole game of them.
    void startWithRoomForAGame() {
        // The first test asks for a hint on each of up to 400 turns, and creates, joins and
        // analyses from the same loopback address as well, all well within a burst of 10000.
        start({"--timeout", "5", "--threads", "2", "--create-rate", "100000", "--create-burst",
               "10000"});
    }

    HttpReply analysis(const std::string& gameId) const {
        return service_->client().get("/api/game/" + gameId + "/analysis");
    }
    HttpReply turns(const std::string& gameId) const {
        return service_->client().get("/api/game/" + gameId + "/turns");
    }
    HttpReply hint(const std::string& gameId, const std::string& player) const {
        return service_->client().get("/api/game/" + gameId + "/hint/" + player);
    }
    HttpReply leave(const std::string& gameId, const std::string& player) const {
        return service_->client().get("/api/game/" + gameId + "/leave/" + player);
    }
    // The EXPECT only records a failed AI join; the seat is returned either way, so later checks
    // on the game report the failure too.
    Seat againstAi(Piece humanTeam) const {
        Seat human = create(humanTeam);
        EXPECT_EQ(service_->client().get("/api/game/" + human.gameId + "/ai/join").status, 200);
        return human;
    }
};

Position positionOf(const nlohmann::json& json) {
    // at() throws when a coordinate is missing, which fails the test rather than reading a
    // default.
    return Position{json.at("x").get<int>(), json.at("y").get<int>()};
}

engine::Step stepOf(const nlohmann::json& json) {
    const Piece team = json.at("team").get<Piece>();
    // A step without "pass", or with it false, is read as a jump, so "from" and "to" must then be
    // present.
    return json.value("pass", false) ? engine::Step::passOf(team)
                                     : engine::Step::jumpOf(team, Move{positionOf(json.at("from")),
                                                                       positionOf(json.at("to"))});
}

// The whole reply against the engine's own valuation of the same steps.
void expectEnginesAnalysis(const nlohmann::json& reply, const std::vector<engine::Step>& steps) {
    // Computed with the same shared solver table the service is expected to use, so values must
    // match exactly, not approximately.
    const engine::AnalysedGame expected = engine::analyseGame(steps, engine::sharedSolverTable());
    EXPECT_EQ(reply.at("value"), expected.value);
    // Stops before the loop indexes the reply when it holds a different number of steps than the
    // engine's analysis.
    ASSERT_EQ(reply.at("steps").size(), expected.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const nlohmann::json& step = reply["steps"][i];
        EXPECT_EQ(step.at("before"), expected.steps[i].before) << "step " << i;
        EXPECT_EQ(step.at("after"), expected.steps[i].after) << "step " << i;
        std::vector<engine::Step> best;
        // Rebuilt as engine steps in reply order, so the comparison below also checks the order of
        // the best steps.
        for (const nlohmann::json& each : step.at("best")) {
            best.push_back(stepOf(each));
        }
        EXPECT_EQ(best, expected.steps[i].best) << "step " << i;
    }
}

TEST_F(TeachingTest, AGameAgainstTheAiIsHintedAndAnalysedWithTheEnginesValues) {
    const Seat human = againstAi(2);
    // A fixed seed: given the same hints, the same steps are chosen on every run.
    std::mt19937_64 random(19);
    std::vector<engine::Step> humanSteps;
    std::optional<Position> chainFrom;
    nlohmann::json game = get(human.gameId).json();
    // State 1 is play; the cap of 400 turns keeps a game that never ends from looping forever, and
    // the assert after the loop then fails.
    for (int turn = 0; turn < 400 && game["state"] == 1; ++turn) {
        if (game["currentPlayer"] != human.team) {
            // On the AI's turn the AI is asked to move, and its reply becomes the game state for
            // the next pass of the loop.
            game = aiMove(human, 0).json();
            continue;
        }
        const HttpReply reply = hint(human.gameId, human.player);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const nlohmann::json advice = reply.json();
        const engine::Hint expected =
            engine::hintFor(game["board"], human.team, chainFrom, engine::sharedSolverTable());
        EXPECT_EQ(advice.at("value"), expected.value);
        ASSERT_EQ(advice.at("moves").size(), expected.moves.size());
        for (std::size_t i = 0; i < expected.moves.size(); ++i) {
            EXPECT_EQ(stepOf(advice["moves"][i]), expected.moves[i].step);
            EXPECT_EQ(advice["moves"][i].at("value"), expected.moves[i].value);
        }
        // Any legal step, so that the game holds mistakes and passes as well as perfect play.
        const engine::Step chosen = stepOf(advice["moves"][random() % expected.moves.size()]);
        humanSteps.push_back(chosen);
        const HttpReply made = chosen.isPass() ? pass(human) : move(human, *chosen.jump);
        ASSERT_EQ(made.status, 200) << made.body;
        game = made.json();
        // When the service still allows a pass after a jump, the chain goes on from that jump's
        // landing square, and the next hint must be asked for from there.
        chainFrom = game["canPass"] == true ? std::optional(chosen.jump->to) : std::nullopt;
        if (turn == 0) {
            // A game against the AI may be analysed while it is still played.
            EXPECT_EQ(analysis(human.gameId).status, 200);
        }
    }
    ASSERT_EQ(game["state"], 2) << "the game did not end";
    // A finished game gives no hints: 409.
    EXPECT_EQ(hint(human.gameId, human.player).status, 409);

    const HttpReply reply = analysis(human.gameId);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json analysed = reply.json();
    std::vector<engine::Step> steps;
    std::vector<engine::Step> stepsOfHuman;
    // The analysis lists every step of both sides; only the human's are compared with what was
    // played here, while the AI's are checked through the engine's valuation below.
    for (const nlohmann::json& step : analysed.at("steps")) {
        steps.push_back(stepOf(step));
        if (steps.back().team == human.team) {
            stepsOfHuman.push_back(steps.back());
        }
    }
    EXPECT_EQ(stepsOfHuman, humanSteps);
    expectEnginesAnalysis(analysed, steps);
}

TEST_F(TeachingTest, TheTurnsAreTheStepsPlayedWithoutValuesOrPlayerIds) {
    const Seat x = create(2);
    // Before anyone joins, no steps, and 0 in aiTeam for a game between two people.
    EXPECT_EQ(turns(x.gameId).json(),
              (nlohmann::json{{"steps", nlohmann::json::array()}, {"aiTeam", 0}}));
    const Seat o = join(x.gameId);
    // Jumps, and a pass that ends a chain, whoever is to move.
    Referee referee;
    std::vector<engine::Step> played;
    // The referee mirrors the service's game so this loop knows whose turn it is and whether a
    // chain is open; 12 steps keep the game short.
    while (!referee.ended && played.size() < 12) {
        // X created the game as team 2, which moves first.
        const Seat& seat = referee.toMove == 2 ? x : o;
        if (referee.chainFrom) {
            ASSERT_EQ(pass(seat).status, 200);
            played.push_back(engine::Step::passOf(referee.toMove));
            referee.pass();
            continue;
        }
        const Move jump = referee.legalMoves().front();
        ASSERT_EQ(move(seat, jump).status, 200);
        played.push_back(engine::Step::jumpOf(referee.toMove, jump));
        referee.jump(jump);
    }
    const HttpReply reply = turns(x.gameId);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json body = reply.json();
    EXPECT_EQ(body["aiTeam"], 0);
    std::vector<engine::Step> shown;
    for (const nlohmann::json& step : body["steps"]) {
        shown.push_back(stepOf(step));
        // A pass carries only team and pass, a jump only team, from and to, so any extra field,
        // such as a value or a player id, changes the count.
        EXPECT_EQ(step.size(), step.contains("pass") ? 2U : 3U) << step;  // nothing else
    }
    EXPECT_EQ(shown, played);
    EXPECT_EQ(reply.body.find(x.player), std::string::npos);
    EXPECT_EQ(reply.body.find(o.player), std::string::npos);
    // With the human as team 2, the AI sits as team 1.
    EXPECT_EQ(turns(againstAi(2).gameId).json()["aiTeam"], 1);
}

TEST_F(TeachingTest, RequestsOutsideTheirGamesAreRefusedWithAMessage) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    const Seat waiting = create(2);
    const Seat aiToMove = againstAi(1);     // the AI plays X, who opens
    const Seat humanToMove = againstAi(2);  // the human plays X
    const Seat leaver = create(2);
    const Seat stayer = join(leaver.gameId);
    ASSERT_EQ(leave(leaver.gameId, leaver.player).status, 200);

    struct Case {
        const char* what;
        HttpReply reply;
        int status;
    };
    // Each reply is fetched while the array is built, in this order; the last leave meets a game
    // the leaver already ended. The statuses show the pattern: 400 for a malformed id, 403 for a
    // request the game does not allow, 404 for an unknown game, 409 for one in the wrong state.
    const Case cases[] = {
        {"hint in a game between two people", hint(x.gameId, x.player), 403},
        {"hint for someone not in the game", hint(humanToMove.gameId, kStranger), 403},
        {"hint with a malformed player id", hint(humanToMove.gameId, "nobody"), 400},
        {"hint on the AI's turn", hint(aiToMove.gameId, aiToMove.player), 409},
        {"hint in a game still waiting", hint(waiting.gameId, waiting.player), 403},
        {"analysis of a game between two people in play", analysis(x.gameId), 403},
        {"analysis of a game still waiting", analysis(waiting.gameId), 403},
        {"analysis of an unknown game", analysis("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), 404},
        {"analysis of a game against the AI in play", analysis(humanToMove.gameId), 200},
        {"analysis of a game a player left", analysis(stayer.gameId), 200},
        {"turns of an unknown game", turns("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), 404},
        {"turns with a malformed game id", turns("nonsense"), 400},
        {"leaving a game against the AI", leave(humanToMove.gameId, humanToMove.player), 403},
        {"leaving by someone not in the game", leave(x.gameId, kStranger), 403},
        // Its creator's leave would cancel it.
        {"leaving a game still waiting, by someone not in it", leave(waiting.gameId, kStranger),
         403},
        {"leaving a game already over", leave(stayer.gameId, stayer.player), 409},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
        if (c.status != 200) {
            // Every refusal must carry a non-empty message for the client to show.
            EXPECT_TRUE(c.reply.json().value("message", "") != "")
                << c.what << ": " << c.reply.body;
        }
    }
    // None of the refused leaves ended a game.
    EXPECT_EQ(get(x.gameId).json()["state"], 1);
    // The refused leave of a game against the AI left it in play.
    EXPECT_EQ(get(humanToMove.gameId).json()["state"], 1);
    EXPECT_FALSE(get(x.gameId).json().contains("left"));
}

TEST_F(TeachingTest, LeavingEndsTheGameAndTheOpponentSeesWhoLeft) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    // A fresh referee gives the opening position's moves, which X, as team 2, makes first.
    const Move opening = Referee{}.legalMoves().front();
    ASSERT_EQ(move(x, opening).status, 200);

    const HttpReply left = leave(o.gameId, o.player);
    ASSERT_EQ(left.status, 200) << left.body;
    EXPECT_EQ(left.json()["state"], 2);
    const nlohmann::json seenByX = get(x.gameId).json();
    EXPECT_EQ(seenByX["state"], 2);
    EXPECT_EQ(seenByX["left"], o.team);
    EXPECT_EQ(seenByX["canPass"], false);
    // Any move is refused once the game is over; this one is legal from the opening position, so
    // only the end of the game can refuse it.
    EXPECT_EQ(move(x, Referee{}.legalMoves().back()).status, 409);

    const HttpReply reply = analysis(x.gameId);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The leave is not a step: the analysis holds the single opening jump.
    expectEnginesAnalysis(reply.json(), {engine::Step::jumpOf(2, opening)});
    // The access log shows the player segment of the path as "-", and no other line holds the
    // leaver's id.
    ASSERT_TRUE(service_->waitForLog("/leave/-\" 200")) << service_->log();
    EXPECT_EQ(service_->log().find(o.player), std::string::npos) << "a player id reached the log";
}

class OldSchemaTest : public TeachingTest {
protected:
    // Left empty so the test can write an old database before the service first opens it.
    void SetUp() override {}
};

TEST_F(OldSchemaTest, AGameFromBeforeStepsWereRecordedSaysSoAndPlaysOn) {
    // The first schema, with one finished game and one in play between two people.
    const char* const kFirstSchema = R"sql(
CREATE TABLE games (id TEXT PRIMARY KEY NOT NULL, player_one TEXT NOT NULL,
    player_two TEXT NOT NULL, ai_team INTEGER NOT NULL, board TEXT NOT NULL,
    state INTEGER NOT NULL, current_player INTEGER NOT NULL, chain_x INTEGER, chain_y INTEGER,
    version INTEGER NOT NULL, touched_at INTEGER NOT NULL);
CREATE INDEX games_expiry ON games (state, touched_at);
INSERT INTO games VALUES ('3f2504e0-4f89-41d3-9a0c-0305e82c3301', '11111111111111111111111111111111',
    '22222222222222222222222222222222', 0, '00000000111111112222222200000000', 2, 2, NULL, NULL,
    5, strftime('%s', 'now'));
INSERT INTO games VALUES ('3f2504e0-4f89-41d3-9a0c-0305e82c3302', '11111111111111111111111111111111',
    '22222222222222222222222222222222', 0, '00000000111111112222222200000000', 1, 2, NULL, NULL,
    1, strftime('%s', 'now'));
PRAGMA user_version = 1;
)sql";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "games.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, kFirstSchema, nullptr, nullptr, &error);
    // Closed before the result is checked, so the file is released even when the script failed.
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << (error ? error : "");
    startWithRoomForAGame();

    // The first row was written with state 2, an ended game, and no step history.
    const HttpReply old = analysis("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_EQ(old.status, 409) << old.body;
    EXPECT_NE(old.json().value("message", "").find("not recorded"), std::string::npos);
    EXPECT_EQ(turns("3f2504e0-4f89-41d3-9a0c-0305e82c3301").status, 409);
    // A game in play from before goes on, still without a history, and may be left.
    const Seat x{"3f2504e0-4f89-41d3-9a0c-0305e82c3302", "22222222222222222222222222222222", 2};
    EXPECT_EQ(move(x, Referee{}.legalMoves().front()).status, 200);
    EXPECT_EQ(leave(x.gameId, x.player).status, 200);
    EXPECT_EQ(analysis(x.gameId).status, 409);
    // New games record theirs.
    const Seat fresh = create(2);
    join(fresh.gameId);
    EXPECT_EQ(leave(fresh.gameId, fresh.player).status, 200);
    EXPECT_EQ(analysis(fresh.gameId).status, 200);
}

}  // namespace
}  // namespace karvel::service::server::testing
