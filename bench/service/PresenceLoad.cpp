// Players of games between two people sending presence as the client does: each every 3 s, on a
// new TLS connection per request. Prints the presence requests answered per second and, given
// the service's PostgreSQL URI, the rows of games the database updated per second meanwhile
// (from pg_stat_user_tables), with both scaled to 1,000 players.
// Usage: karvel-bench-presence PORT CA_FILE PLAYERS SECONDS [POSTGRES_URI]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestClient.h"
#include "postgres/Postgres.h"

using karvel::service::server::PgConnection;
using karvel::service::server::testing::HttpsClient;

namespace {

constexpr auto kEvery = std::chrono::seconds(3);
// Enough that the requests, each waiting on its handshake, keep to the 3 s.
constexpr int kThreads = 16;
// PostgreSQL's backends report their counts at most once a second, and after 10 s when idle.
constexpr auto kStatisticsDelay = std::chrono::seconds(11);

struct Player {
    std::string gameId;
    std::string id;
};

std::vector<Player> seatPlayers(const HttpsClient& client, int count) {
    std::vector<Player> players;
    for (int game = 0; game < count / 2; ++game) {
        const nlohmann::json created = client.post("/api/create", R"({"startingAs":2})").json();
        const std::string id = created.value("id", "");
        const nlohmann::json joined = client.get("/api/game/" + id + "/join").json();
        players.push_back({id, created.value("player", "")});
        players.push_back({id, joined.value("player", "")});
    }
    return players;
}

long updatedGames(const std::string& uri) {
    PgConnection db(uri);
    return static_cast<long>(
        db.exec("SELECT n_tup_upd FROM pg_stat_user_tables WHERE relname = 'games'").integer(0, 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT CA_FILE PLAYERS SECONDS [POSTGRES_URI]\n", argv[0]);
        return 2;
    }
    const HttpsClient client(static_cast<unsigned short>(std::stoi(argv[1])), argv[2]);
    const int count = std::max(2, std::stoi(argv[3]));
    const auto duration = std::chrono::seconds(std::stoi(argv[4]));
    const std::string uri = argc > 5 ? argv[5] : "";

    const std::vector<Player> players = seatPlayers(client, count);
    std::printf("seated %zu players\n", players.size());
    std::fflush(stdout);
    if (!uri.empty()) {
        std::this_thread::sleep_for(kStatisticsDelay);  // the joins' updates counted first
    }
    const long updatesBefore = uri.empty() ? 0 : updatedGames(uri);
    std::atomic<long> answered{0};
    std::atomic<long> failed{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each player's first presence falls at its own point of the 3 s, as real players'
            // would.
            std::vector<std::chrono::steady_clock::time_point> due;
            for (std::size_t i = static_cast<std::size_t>(t); i < players.size(); i += kThreads) {
                due.push_back(start +
                              kEvery * static_cast<long>(i) / static_cast<long>(players.size()));
            }
            while (std::chrono::steady_clock::now() < start + duration) {
                const auto next = std::min_element(due.begin(), due.end());
                std::this_thread::sleep_until(*next);
                const Player& player =
                    players[static_cast<std::size_t>(t) +
                            static_cast<std::size_t>(next - due.begin()) * kThreads];
                const int status =
                    client.get("/api/game/" + player.gameId + "/presence/" + player.id).status;
                (status == 200 ? answered : failed) += 1;
                *next += kEvery;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perThousand = 1000.0 / static_cast<double>(players.size());
    std::printf(
        "%zu players, %.1f s: presence answered %.1f/s (%.1f/s per 1,000 players), %ld "
        "failed\n",
        players.size(), seconds, static_cast<double>(answered) / seconds,
        static_cast<double>(answered) / seconds * perThousand, failed.load());
    if (!uri.empty()) {
        std::this_thread::sleep_for(kStatisticsDelay);
        const double writes = static_cast<double>(updatedGames(uri) - updatesBefore) / seconds;
        std::printf("games rows updated %.1f/s (%.1f/s per 1,000 players)\n", writes,
                    writes * perThousand);
    }
    return failed > 0 ? 1 : 0;
}
