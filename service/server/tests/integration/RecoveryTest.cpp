// The service killed or stopped mid-play, then started again on the same database file.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "GameRecord.h"
#include "Referee.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using RecoveryTest = ServiceFixture;

std::string integrityCheck(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        result = sqlite3_step(statement) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : "no answer";
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// A game scripted in advance: the moves in order, and the board after each of them.
struct ScriptedGame {
    Seat x;
    Seat o;
    std::vector<Move> moves;
    std::vector<Piece> movers;
    std::vector<std::string> boards;  // boards[k]: after k moves
    std::atomic<std::size_t> acknowledged{0};
};

void script(ScriptedGame& game, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Referee referee;
    game.boards.push_back(referee.board.toString());
    while (!referee.ended && game.moves.size() < 12) {
        const std::vector<Move> moves = referee.legalMoves();
        const Move chosen = moves[random() % moves.size()];
        game.movers.push_back(referee.toMove);
        referee.jump(chosen);
        game.moves.push_back(chosen);
        game.boards.push_back(referee.board.toString());
    }
}

// How many of the game's moves the stored board shows: those acknowledged, or one more that was
// in flight at the kill.
std::size_t movesStored(const nlohmann::json& stored, const ScriptedGame& game) {
    return stored["board"] == game.boards[game.acknowledged] ? game.acknowledged.load()
                                                             : game.acknowledged + 1;
}

TEST_F(RecoveryTest, AKilledServiceKeepsEveryAcknowledgedMoveAndItsHistory) {
    constexpr std::size_t kGames = 6;
    std::vector<std::unique_ptr<ScriptedGame>> games;
    for (std::size_t i = 0; i < kGames; ++i) {
        auto game = std::make_unique<ScriptedGame>();
        game->x = create(2);
        game->o = join(game->x.gameId);
        script(*game, i + 11);
        games.push_back(std::move(game));
    }
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> players;
    players.reserve(kGames);
    for (auto& game : games) {
        players.emplace_back([this, &game = *game, &total] {
            for (std::size_t k = 0; k < game.moves.size(); ++k) {
                const Seat& mover = game.movers[k] == 2 ? game.x : game.o;
                if (move(mover, game.moves[k]).status != 200) {
                    return;  // the service is gone
                }
                game.acknowledged = k + 1;
                ++total;
            }
        });
    }
    while (total < kGames * 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    service_->signal(SIGKILL);
    for (auto& player : players) {
        player.join();
    }
    const int status = service_->waitForExit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(integrityCheck(service_->databaseFile()), "ok");

    start();
    for (const auto& game : games) {
        const nlohmann::json stored = get(game->x.gameId).json();
        const std::size_t acked = game->acknowledged;
        // A move in flight at the kill may or may not have been committed; nothing else may.
        const bool asAcknowledged = stored["board"] == game->boards[acked];
        const bool oneInFlight =
            acked + 1 < game->boards.size() && stored["board"] == game->boards[acked + 1];
        EXPECT_TRUE(asAcknowledged || oneInFlight)
            << "game " << game->x.gameId << " has " << stored << " after " << acked << " moves";
    }
    // Each history was committed with its board: the moves that board shows, no more, no fewer.
    // The first game is played on below; the others end by a player leaving, to be analysed.
    for (std::size_t g = 1; g < games.size(); ++g) {
        const ScriptedGame& game = *games[g];
        const nlohmann::json stored = get(game.x.gameId).json();
        const std::size_t made = movesStored(stored, game);
        const std::string path = "/api/game/" + game.x.gameId;
        // A script that ended its game before the kill leaves nothing to leave.
        if (stored["state"] != static_cast<int>(GamePhase::ended)) {
            ASSERT_EQ(service_->client().get(path + "/leave/" + game.x.player).status, 200);
        }
        const nlohmann::json analysis = service_->client().get(path + "/analysis").json();
        ASSERT_EQ(analysis["steps"].size(), made) << analysis;
        for (std::size_t k = 0; k < made; ++k) {
            const nlohmann::json& step = analysis["steps"][k];
            const Move& jump = game.moves[k];
            EXPECT_EQ(step["team"], game.movers[k]);
            EXPECT_EQ(step["from"], nlohmann::json({{"x", jump.from.x}, {"y", jump.from.y}}));
            EXPECT_EQ(step["to"], nlohmann::json({{"x", jump.to.x}, {"y", jump.to.y}}));
        }
    }
    // The games go on after the restart.
    ScriptedGame& first = *games.front();
    const std::size_t next = movesStored(get(first.x.gameId).json(), first);
    if (next < first.moves.size()) {
        const Seat& mover = first.movers[next] == 2 ? first.x : first.o;
        EXPECT_EQ(move(mover, first.moves[next]).status, 200);
    }
}

TEST_F(RecoveryTest, SigtermFinishesTheRequestInFlightThenExitsCleanly) {
    // The service's first Hard move solves the game, long enough to signal during it. A signal
    // that comes before the request was even read proves nothing: then try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            start();
        }
        const Seat human = create(1);
        ASSERT_EQ(service_->client().get("/api/game/" + human.gameId + "/ai/join").status, 200);
        HttpReply reply;
        std::thread request([&] { reply = aiMove(human, 2); });
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        service_->signal(SIGTERM);
        request.join();
        const int status = service_->waitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << service_->log();
        EXPECT_NE(service_->log().find("karvel-service stopped"), std::string::npos);
        EXPECT_EQ(integrityCheck(service_->databaseFile()), "ok");
        const bool handled = service_->log().find("/ai/move/\" 200") != std::string::npos;
        if (!handled && reply.status == 0) {
            continue;
        }
        ASSERT_EQ(reply.status, 200) << "the request in flight was dropped";
        start();
        EXPECT_EQ(get(human.gameId).json()["board"], reply.json()["board"]);
        return;
    }
    FAIL() << "the signal never came while the request was in flight";
}

// Whether the process ignores signal `number`, as its /proc status shows.
bool ignores(pid_t pid, int number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1U) != 0;
        }
    }
    return false;
}

// A reload (SIGHUP) that systemd sends while the service is still starting must not end it.
// Hang-ups go out one after another from the moment main has begun (its first lines ignore
// SIGXFSZ, which the process status shows; before main, the dynamic loader and static
// construction take the default action in any program) until the service listens.
TEST(StartUpTest, HangUpsThroughoutStartUpLeaveARunningService) {
    const TempDir dir;
    std::atomic<bool> listening{false};
    std::atomic<int> hangups{0};
    std::thread sender;
    const auto sendHangups = [&](pid_t pid) {
        sender = std::thread([&, pid] {
            while (!listening && !ignores(pid, SIGXFSZ)) {
                std::this_thread::yield();
            }
            while (!listening) {
                ::kill(pid, SIGHUP);
                ++hangups;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    };
    std::unique_ptr<ServiceProcess> service;
    std::string failure;
    try {
        service =
            std::make_unique<ServiceProcess>(dir.path(), std::vector<std::string>{}, sendHangups);
    } catch (const std::exception& ended) {
        failure = ended.what();
    }
    listening = true;
    sender.join();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_GT(hangups.load(), 0);
    EXPECT_EQ(service->client().get("/api/status").status, 200);
    EXPECT_EQ(::kill(service->pid(), 0), 0);
}

}  // namespace
}  // namespace karvel::service::server::testing
