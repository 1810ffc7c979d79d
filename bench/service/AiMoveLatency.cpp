// Latency of Hard AI moves as the client sees them: one new TLS connection per request.
// Plays whole games against the AI (the person's side picks random jumps) and times every
// AI move request. Usage: karvel-bench-ai-latency PORT CA_FILE [GAMES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Latency.h"
#include "Referee.h"
#include "TestClient.h"

using karvel::Move;
using karvel::service::server::testing::HttpReply;
using karvel::service::server::testing::HttpsClient;
using karvel::service::server::testing::Referee;

namespace {

// The level sent with every AI move request.
constexpr int kHard = 2;

}  // namespace

// Each game is created with the person on side 1, the AI joins it, and the two sides alternate
// until the local referee sees the game end.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT CA_FILE [GAMES]\n", argv[0]);
        return 2;
    }
    const HttpsClient client(static_cast<unsigned short>(std::stoi(argv[1])), argv[2]);
    const int games = argc > 3 ? std::stoi(argv[3]) : 40;
    // A fixed seed gives the same sequence of random draws on every run.
    std::mt19937_64 random(12345);
    std::vector<double> aiMoves;
    std::vector<double> polls;
    double firstMove = -1;
    for (int g = 0; g < games; ++g) {
        const nlohmann::json created = client.post("/api/create", R"({"startingAs":1})").json();
        const std::string id = created["id"];
        const std::string player = created["player"];
        if (client.get("/api/game/" + id + "/ai/join").status != 200) {
            std::fprintf(stderr, "ai/join failed\n");
            return 1;
        }
        Referee referee;
        // The referee replays both sides' jumps, so its idea of who is to move stays in step with
        // the service.
        while (!referee.ended) {
            if (referee.toMove == 1) {
                const std::vector<Move> moves = referee.legalMoves();
                const Move chosen = moves[random() % moves.size()];
                const nlohmann::json body = {
                    {"player", player},
                    {"move",
                     {{"to", {{"x", chosen.to.x}, {"y", chosen.to.y}}},
                      {"from", {{"x", chosen.from.x}, {"y", chosen.from.y}}}}}};
                if (client.post("/api/game/" + id + "/move", body.dump()).status != 200) {
                    std::fprintf(stderr, "move refused\n");
                    return 1;
                }
                referee.jump(chosen);
                continue;
            }
            // A poll of the game comes before each AI move request and is timed on its own, from
            // polled to started.
            const auto polled = std::chrono::steady_clock::now();
            client.get("/api/game/" + id);
            const auto started = std::chrono::steady_clock::now();
            const HttpReply reply =
                client.post("/api/game/" + id + "/ai/move/",
                            nlohmann::json{{"player", player}, {"level", kHard}}.dump());
            const auto ended = std::chrono::steady_clock::now();
            if (reply.status != 200) {
                std::fprintf(stderr, "AI move failed: %d %s\n", reply.status, reply.body.c_str());
                return 1;
            }
            // Only the AI move POST is in this time; the poll before it is not.
            const double millis =
                std::chrono::duration<double, std::milli>(ended - started).count();
            polls.push_back(std::chrono::duration<double, std::milli>(started - polled).count());
            // -1 marks that no AI move has been timed yet, so only the very first one across all
            // games is kept apart from the rest.
            if (firstMove < 0) {
                firstMove = millis;  // includes the service's one-off solve of the game
            } else {
                aiMoves.push_back(millis);
            }
            const nlohmann::json game = reply.json();
            const auto& last = game["lastMove"];
            // The reply's lastMove is the AI's jump, played on the referee as the service played
            // it.
            referee.jump(
                Move{{last["from"]["x"], last["from"]["y"]}, {last["to"]["x"], last["to"]["y"]}});
            // If the AI's jump leaves a chain open on the referee but the reply says it cannot
            // pass, the referee passes so that the turn goes back to the person, as it does on the
            // service.
            if (referee.chainFrom && game["canPass"] == false) {
                referee.pass();
            }
        }
    }
    // Prints -1.00 if no AI move was ever made.
    std::printf("first Hard move of the service (solves the game): %.2f ms\n", firstMove);
    karvel::bench::reportLatency("Hard AI move (new TLS connection)", aiMoves);
    karvel::bench::reportLatency("poll of the game (same pattern)", polls);
    return 0;
}
