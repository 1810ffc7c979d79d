// Every endpoint and every kind of refusal, over HTTPS against the real service.
#include <chrono>
#include <regex>
#include <thread>

#include "Referee.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

// The board string of a freshly created game, as create returns it; the refusal test also compares
// against it to show nothing moved.
const std::string kOpening = "00000000111111112222222200000000";
// A well-formed lowercase version-4 UUID that names no game, so requests on it pass the form check
// and reach the lookup, giving 404 rather than the 400 given to ids of the wrong form.
const std::string kUnknownGame = "0f8b2a3c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
// Has the form of a player id, 32 lowercase hex digits, but belongs to no seat: it draws 403,
// where a malformed id draws 400.
const std::string kStranger = "00112233445566778899aabbccddeeff";

using EndpointTest = ServiceFixture;

TEST_F(EndpointTest, StatusAnswersOk) {
    const HttpReply reply = service_->client().get("/api/status");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().value("status", ""), "ok");
}

TEST_F(EndpointTest, CreateGivesAWaitingGameAndTheCreatorsSeat) {
    // Lowercase only, with version digit 4 and variant digit 8, 9, a or b; the upper-case refusal
    // case below relies on upper-case ids being rejected.
    const std::regex uuidV4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::regex secret("^[0-9a-f]{32}$");
    // Whichever team the creator takes, the game starts waiting (state 0) with team 2 to move and
    // no pass possible.
    for (const Piece team : {1, 2}) {
        const HttpReply reply =
            service_->client().post("/api/create", nlohmann::json{{"startingAs", team}}.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
        const nlohmann::json game = reply.json();
        EXPECT_TRUE(std::regex_match(game["id"].get<std::string>(), uuidV4)) << game;
        EXPECT_TRUE(std::regex_match(game["player"].get<std::string>(), secret)) << game;
        EXPECT_EQ(game["team"], team);
        EXPECT_EQ(game["state"], 0);
        EXPECT_EQ(game["currentPlayer"], 2);
        EXPECT_EQ(game["board"], kOpening);
        EXPECT_EQ(game["canPass"], false);
    }
    // Two creations must never share an id.
    EXPECT_NE(create(1).gameId, create(1).gameId);
}

TEST_F(EndpointTest, JoinSeatsTheOtherTeamOnceAndStartsPlay) {
    const Seat creator = create(1);
    const HttpReply joined = service_->client().get("/api/game/" + creator.gameId + "/join");
    ASSERT_EQ(joined.status, 200) << joined.body;
    EXPECT_EQ(joined.json()["id"], creator.gameId);
    EXPECT_EQ(joined.json()["team"], 2);
    EXPECT_EQ(joined.json()["state"], 1);
    // The joiner gets a secret of its own, and the reply must not carry the creator's.
    EXPECT_NE(joined.json()["player"], creator.player);
    EXPECT_EQ(joined.body.find(creator.player), std::string::npos) << "leaks the creator's id";

    const nlohmann::json game = get(creator.gameId).json();
    EXPECT_EQ(game["state"], 1);
    EXPECT_EQ(game["currentPlayer"], 2);
    // A plain read of the game never reveals any player's secret.
    EXPECT_FALSE(game.contains("player"));

    // Once both seats are taken, a second human join and an AI join are both refused with 409.
    EXPECT_EQ(service_->client().get("/api/game/" + creator.gameId + "/join").status, 409);
    EXPECT_EQ(service_->client().get("/api/game/" + creator.gameId + "/ai/join").status, 409);
}

TEST_F(EndpointTest, AiJoinTakesTheSecondSeat) {
    const Seat creator = create(2);
    const HttpReply reply = service_->client().get("/api/game/" + creator.gameId + "/ai/join");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["state"], 1);
    // No human seat is made for the AI, so the reply carries no player secret.
    EXPECT_FALSE(reply.json().contains("player"));
    EXPECT_EQ(service_->client().get("/api/game/" + creator.gameId + "/join").status, 409);
}

TEST_F(EndpointTest, MoveAppliesTheJumpAndHandsOverTheTurn) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    // The creator holds team 2, which moves first, so this opening jump is legal and hands the
    // turn to team 1.
    const HttpReply reply = move(x, Move{{0, 2}, {0, 0}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["board"], "20000000011111110222222200000000");
    EXPECT_EQ(reply.json()["currentPlayer"], 1);
    EXPECT_EQ(reply.json()["state"], 1);
    // The mover's reply must not leak the opponent's secret.
    EXPECT_EQ(reply.body.find(o.player), std::string::npos);
    EXPECT_EQ(get(x.gameId).json()["board"], reply.json()["board"]);
    // The same move again is refused: the piece is no longer there and the turn has passed.
    EXPECT_EQ(move(x, Move{{0, 2}, {0, 0}}).status, 409);
}

// Plays first legal moves, preferring one that lets the piece jump on, until a chain starts.
TEST_F(EndpointTest, AChainKeepsTheTurnForThatPieceUntilItsPlayerPasses) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    Referee referee;
    // Each round copies the Referee to try every legal move without touching the real one, and
    // takes the first move that opens a chain; if none does, it falls back to the first legal
    // move.
    while (!referee.chainFrom && !referee.ended) {
        std::vector<Move> moves = referee.legalMoves();
        Move chosen = moves.front();
        for (const Move& candidate : moves) {
            Referee trial = referee;
            trial.jump(candidate);
            if (trial.chainFrom) {
                chosen = candidate;
                break;
            }
        }
        // Seats are chosen by comparing with the creator's team, not a fixed number, so the loop
        // works whichever team is to move.
        const Seat& mover = referee.toMove == x.team ? x : o;
        ASSERT_EQ(move(mover, chosen).status, 200);
        referee.jump(chosen);
    }
    // Stops the test if the game ended before any chain arose, since the checks below need one.
    ASSERT_TRUE(referee.chainFrom) << "no chain arose";
    const Seat& mover = referee.toMove == x.team ? x : o;
    const Seat& waiter = referee.toMove == x.team ? o : x;
    const nlohmann::json game = get(x.gameId).json();
    // While a chain is open, the server must offer a pass to the team that keeps the turn.
    EXPECT_EQ(game["canPass"], true);
    EXPECT_EQ(game["currentPlayer"], referee.toMove);

    // Another piece of the same team may not move now.
    for (const Position& piece : referee.board.getPositionsWithMoves(referee.toMove)) {
        // Takes the first other piece of the moving team that has a move and tries one of its
        // moves; if no other piece can move, this check is skipped.
        if (!(piece == *referee.chainFrom)) {
            EXPECT_EQ(move(mover, Move{piece, referee.board.getMoves(piece).front()}).status, 409);
            break;
        }
    }
    // Only the player in the chain may pass.
    EXPECT_EQ(pass(waiter).status, 409);
    const HttpReply passed = pass(mover);
    ASSERT_EQ(passed.status, 200) << passed.body;
    // Keeps the Referee in step, so it knows which team now holds the turn.
    referee.pass();
    EXPECT_EQ(passed.json()["currentPlayer"], referee.toMove);
    EXPECT_EQ(passed.json()["canPass"], false);
    // After the pass the waiter holds the turn, yet its pass is still refused because no chain is
    // open.
    EXPECT_EQ(pass(waiter).status, 409) << "a pass outside a chain";
}

TEST_F(EndpointTest, AiMoveReportsItsJumpAndTheBoardAfterIt) {
    // The human takes team 1, leaving team 2 and the first move to the AI, which is asked to play
    // at level 0.
    const Seat human = create(1);
    ASSERT_EQ(service_->client().get("/api/game/" + human.gameId + "/ai/join").status, 200);
    const HttpReply reply = aiMove(human, 0);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json game = reply.json();
    // Rebuilds the AI's jump from the reply's lastMove so it can be checked against the Referee's
    // legal opening moves.
    const Move made{{game["lastMove"]["from"]["x"], game["lastMove"]["from"]["y"]},
                    {game["lastMove"]["to"]["x"], game["lastMove"]["to"]["y"]}};
    Referee referee;
    const std::vector<Move> legal = referee.legalMoves();
    ASSERT_NE(std::find(legal.begin(), legal.end(), made), legal.end());
    referee.jump(made);
    EXPECT_EQ(game["board"], referee.board.toString());
    // A chain after the AI's jump keeps the turn with team 2 and allows a pass; otherwise the turn
    // goes to team 1.
    EXPECT_EQ(game["currentPlayer"], game["canPass"] == true ? 2 : 1);
    EXPECT_EQ(game["state"], 1);
}

// One request expected to be refused: what labels failure messages, method, target and body are
// sent as they are, and status is the expected reply code.
struct RefusalCase {
    const char* what;
    std::string method;
    std::string target;
    std::string body;
    int status;
};

// One of each kind of refusal, each answered with its status and a JSON message.
TEST_F(EndpointTest, RefusalsCarryTheirStatusAndAMessage) {
    // Games in several states: a started game between people, a waiting game, an AI game with the
    // AI to move and one with the human to move.
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    const Seat waiting = create(1);
    const Seat aiGameHuman = create(1);  // the AI plays X and is to move
    ASSERT_EQ(service_->client().get("/api/game/" + aiGameHuman.gameId + "/ai/join").status, 200);
    const Seat aiGameFirst = create(2);  // the human plays X and is to move
    ASSERT_EQ(service_->client().get("/api/game/" + aiGameFirst.gameId + "/ai/join").status, 200);
    const auto movePath = [](const Seat& seat) { return "/api/game/" + seat.gameId + "/move"; };
    // The AI move path ends with a slash, unlike the human move path.
    const auto aiPath = [](const Seat& seat) { return "/api/game/" + seat.gameId + "/ai/move/"; };
    const auto aiBody = [](const std::string& player, const nlohmann::json& level) {
        return nlohmann::json{{"player", player}, {"level", level}}.dump();
    };
    // Legal for the creator of a started game, so the cases that send it are refused only for what
    // else they get wrong.
    const Move opening{{0, 2}, {0, 0}};

    // All cases run against the same games, so each must be refused without changing state; the
    // codes split as 400 for malformed input, 403 for a wrong identity, 404 for unknown targets,
    // 405 for a wrong method, 409 for a move against the game's rules or turn, and 413 for a body
    // over the size limit.
    const std::vector<RefusalCase> cases = {
        {"unknown game", "GET", "/api/game/" + kUnknownGame, "", 404},
        {"unknown game, join", "GET", "/api/game/" + kUnknownGame + "/join", "", 404},
        {"unknown game, move", "POST", "/api/game/" + kUnknownGame + "/move",
         moveBody(x.player, opening), 404},
        {"game id of the wrong form", "GET", "/api/game/NOT-A-UUID", "", 400},
        {"game id in upper case", "GET", "/api/game/0F8B2A3C-5D6E-4F70-8A9B-0C1D2E3F4A5B", "", 400},
        {"unknown endpoint", "GET", "/api/nothing", "", 404},
        {"outside the API", "GET", "/status", "", 404},
        {"status by POST", "POST", "/api/status", "{}", 405},
        {"create by GET", "GET", "/api/create", "", 405},
        {"create, not JSON", "POST", "/api/create", "startingAs=1", 400},
        {"create, not an object", "POST", "/api/create", "[1]", 400},
        {"create, no team", "POST", "/api/create", "{}", 400},
        {"create, team 3", "POST", "/api/create", R"({"startingAs":3})", 400},
        {"create, team as text", "POST", "/api/create", R"({"startingAs":"1"})", 400},
        {"move, not JSON", "POST", movePath(x), "{", 400},
        {"move, no move member", "POST", movePath(x), nlohmann::json{{"player", x.player}}.dump(),
         400},
        {"move, coordinate not a number", "POST", movePath(x),
         R"({"player":")" + x.player + R"(","move":{"from":{"x":"0","y":2},"to":{"x":0,"y":0}}})",
         400},
        {"move, square off the board", "POST", movePath(x), moveBody(x.player, {{0, 2}, {9, 0}}),
         400},
        {"move, huge coordinate", "POST", movePath(x),
         R"({"player":")" + x.player +
             R"(","move":{"from":{"x":0,"y":2},"to":{"x":99999999999999,"y":0}}})",
         400},
        {"move, player id of the wrong form", "POST", movePath(x), moveBody("x", opening), 400},
        {"move, player of no seat", "POST", movePath(x), moveBody(kStranger, opening), 403},
        {"move, not the player's turn", "POST", movePath(o), moveBody(o.player, {{0, 1}, {0, 3}}),
         409},
        {"move, not a jump", "POST", movePath(x), moveBody(x.player, {{0, 2}, {0, 1}}), 409},
        {"move, the opponent's piece", "POST", movePath(x), moveBody(x.player, {{0, 1}, {0, 3}}),
         409},
        {"move before the second player", "POST", movePath(waiting),
         moveBody(waiting.player, opening), 409},
        {"pass outside a chain", "GET", "/api/game/" + x.gameId + "/pass/" + x.player, "", 409},
        {"pass by a stranger", "GET", "/api/game/" + x.gameId + "/pass/" + kStranger, "", 403},
        {"AI move in a game between people", "POST", aiPath(x), aiBody(x.player, 2), 403},
        {"AI move asked by a stranger", "POST", aiPath(aiGameHuman), aiBody(kStranger, 2), 403},
        {"AI move at level 3", "POST", aiPath(aiGameHuman), aiBody(aiGameHuman.player, 3), 400},
        {"AI level as text", "POST", aiPath(aiGameHuman), aiBody(aiGameHuman.player, "2"), 400},
        {"AI move on the human's turn", "POST", aiPath(aiGameFirst), aiBody(aiGameFirst.player, 2),
         409},
        {"human move on the AI's turn", "POST", movePath(aiGameHuman),
         moveBody(aiGameHuman.player, {{0, 1}, {0, 3}}), 409},
        {"body over the limit", "POST", "/api/create",
         R"({"startingAs":1,"pad":")" + std::string(10000, 'a') + "\"}", 413},
    };
    for (const RefusalCase& refusal : cases) {
        const HttpReply reply =
            service_->client().send(refusal.method, refusal.target, refusal.body);
        EXPECT_EQ(reply.status, refusal.status) << refusal.what << ": " << reply.body;
        const nlohmann::json body = reply.json();
        // Every refusal, whatever its code, carries a JSON object with a non-empty string message.
        EXPECT_TRUE(body.is_object() && body.contains("message") && body["message"].is_string() &&
                    !body["message"].get<std::string>().empty())
            << refusal.what << ": " << reply.body;
        // The creator's secret must not be echoed even in refusals whose request body carried it.
        EXPECT_EQ(reply.body.find(x.player), std::string::npos) << refusal.what;
    }
    // None of them changed a game.
    EXPECT_EQ(get(x.gameId).json()["board"], kOpening);
    EXPECT_EQ(get(aiGameHuman.gameId).json()["board"], kOpening);
    EXPECT_EQ(get(waiting.gameId).json()["state"], 0);
}

// Answered polls are summed up in a line a second; every other reply keeps a line of its own.
TEST_F(EndpointTest, AccessLogHasALinePerRequestWithoutIdsAndPollsSummedUp) {
    const Seat x = create(2);
    join(x.gameId);
    // A pass outside a chain, refused with 409; its log line has both ids replaced by a dash.
    pass(x);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(get(x.gameId).status, 200);
    }
    // A poll on an unknown id is answered with 404 and so keeps a line of its own instead of being
    // summed.
    EXPECT_EQ(get("00000000-0000-4000-8000-000000000000").status, 404);
    // Waiting for the pass line shows the log has caught up with the earlier requests.
    ASSERT_TRUE(service_->waitForLog("/pass/-\" 409")) << service_->log();
    // The three may fall into two periods.
    const std::regex summary("summary \"GET /api/game/\\{id\\}\" 200 requests=([0-9]+) ");
    int summed = 0;
    // Re-reads the log every 50 ms for up to about 5 seconds, summing all summary counts afresh
    // each time, because a period's summary is written only after it ends.
    for (int wait = 0; wait < 100 && summed < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string text = service_->log();
        summed = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), summary), end; it != end; ++it) {
            summed += std::stoi((*it)[1].str());
        }
    }
    EXPECT_EQ(summed, 3) << service_->log();
    const std::string log = service_->log();
    // Answered polls appear only in summaries, never as lines of their own.
    EXPECT_EQ(log.find("\"GET /api/game/-\" 200"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /api/game/-\" 404"), std::string::npos) << log;
    EXPECT_NE(log.find("\"POST /api/create\" 200"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /api/game/-/join\" 200"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /api/game/-/pass/-\" 409"), std::string::npos) << log;
    // Neither secrets nor game ids may appear anywhere in the log.
    EXPECT_EQ(log.find(x.player), std::string::npos) << "a player id reached the log";
    EXPECT_EQ(log.find(x.gameId), std::string::npos) << "a game id reached the log";
}

}  // namespace
}  // namespace karvel::service::server::testing
