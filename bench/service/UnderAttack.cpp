// What hostile load does to a well-behaved client's requests (status and polls, a new TLS
// connection each, like the game client):
//   slow-clients N: 127.0.0.1 keeps N connections that never finish a request (half never
//     start TLS, half stop inside their header), reopening each as the service closes it, while
//     127.0.0.2 sends its requests;
//   locked-db DB_FILE: the database is write-locked by this process while 16 clients keep
//     sending creates, and status and polls are sent meanwhile;
//   create-flood THREADS: 127.0.0.2 creates games flat out; then 127.0.0.3 creates one;
//   unknown-polls THREADS: 127.0.0.2 polls well-formed ids of no game flat out (each 404 cost
//     the database a lookup) while 127.0.0.3 and 127.0.0.4 play a whole game at a player's pace.
// PORT may be a balancer's that sends PROXY headers: the instances see the same addresses.
// Usage: karvel-bench-under-attack PORT CA_FILE slow-clients N [SECONDS]
//        karvel-bench-under-attack PORT CA_FILE locked-db DB_FILE [SECONDS]
//        karvel-bench-under-attack PORT CA_FILE create-flood|unknown-polls THREADS [SECONDS]
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Latency.h"
#include "Referee.h"
#include "TestClient.h"

using karvel::service::server::testing::HttpReply;
using karvel::service::server::testing::HttpsClient;
using karvel::service::server::testing::IdleTcpConnection;
using karvel::service::server::testing::RawTlsConnection;
using karvel::service::server::testing::Referee;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    std::vector<double> statusMillis;
    std::vector<double> pollMillis;
    int failures = 0;
    int requests = 0;
};

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Alternates status requests and polls of `gameId` for the given time.
Outcome measure(const HttpsClient& client, const std::string& gameId, Clock::duration length) {
    Outcome outcome;
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
        for (const bool poll : {false, true}) {
            const auto start = Clock::now();
            const HttpReply reply =
                poll ? client.get("/api/game/" + gameId) : client.get("/api/status");
            (poll ? outcome.pollMillis : outcome.statusMillis).push_back(millisSince(start));
            ++outcome.requests;
            outcome.failures += reply.status == 200 ? 0 : 1;
        }
    }
    return outcome;
}

void print(const Outcome& outcome) {
    std::printf("%d of %d requests failed\n", outcome.failures, outcome.requests);
    karvel::bench::reportLatency("status (new TLS connection)", outcome.statusMillis);
    karvel::bench::reportLatency("poll (new TLS connection)", outcome.pollMillis);
}

std::string newGame(const HttpsClient& client) {
    const HttpReply created = client.post("/api/create", R"({"startingAs":1})");
    return created.json().value("id", "");
}

// One slot of the attack: a connection that stalls before its request is complete.
struct SlowSlot {
    std::unique_ptr<IdleTcpConnection> silent;
    std::unique_ptr<RawTlsConnection> halfSent;
    bool closed() const {
        return silent ? silent->closedWithin(1ms) : (!halfSent || halfSent->closedWithin(1ms));
    }
};

int slowClients(unsigned short port, const std::string& caFile, int count, int seconds) {
    const HttpsClient victim(port, caFile, "127.0.0.2");
    const std::string gameId = newGame(victim);
    std::atomic<bool> attacking{true};
    std::atomic<long> opened{0};
    std::thread attacker([&] {
        std::vector<SlowSlot> slots(static_cast<std::size_t>(count));
        while (attacking) {
            for (std::size_t i = 0; i < slots.size() && attacking; ++i) {
                SlowSlot& slot = slots[i];
                if (!slot.closed()) {
                    continue;
                }
                try {
                    if (i % 2 == 0) {
                        slot.silent = std::make_unique<IdleTcpConnection>(port, "127.0.0.1");
                    } else {
                        slot.halfSent = std::make_unique<RawTlsConnection>(port, caFile);
                        slot.halfSent->write("GET /api/status HTTP/1.1\r\nHost: loc", 100ms);
                    }
                    ++opened;
                } catch (const std::exception&) {
                    slot = SlowSlot{};
                }
            }
        }
    });
    std::this_thread::sleep_for(2s);  // let the attack fill its slots
    const Outcome outcome = measure(victim, gameId, std::chrono::seconds(seconds));
    attacking = false;
    attacker.join();
    std::printf("attacker from 127.0.0.1 holding up to %d slow connections (%ld opened)\n", count,
                opened.load());
    std::printf("requests from 127.0.0.2:\n");
    print(outcome);
    return 0;
}

int lockedDatabase(unsigned short port, const std::string& caFile, const std::string& dbFile,
                   int seconds) {
    const HttpsClient client(port, caFile);
    const std::string gameId = newGame(client);
    sqlite3* db = nullptr;
    sqlite3_open(dbFile.c_str(), &db);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot lock %s\n", dbFile.c_str());
        return 1;
    }
    std::atomic<bool> writing{true};
    std::atomic<int> writeReplies{0};
    constexpr int kWriters = 16;
    std::vector<std::thread> writers;
    writers.reserve(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&] {
            while (writing) {
                client.post("/api/create", R"({"startingAs":2})");
                ++writeReplies;
            }
        });
    }
    std::this_thread::sleep_for(1s);
    const Outcome outcome = measure(client, gameId, std::chrono::seconds(seconds));
    writing = false;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (auto& writer : writers) {
        writer.join();
    }
    std::printf(
        "database write-locked by another connection, 16 clients sending creates "
        "(%d create replies, 503 or 500, meanwhile)\n",
        writeReplies.load());
    print(outcome);
    return 0;
}

// What one address flooding the service was answered, by status.
struct Flood {
    std::atomic<long> ok{0};
    std::atomic<long> notFound{0};
    std::atomic<long> refused{0};
    std::atomic<long> closed{0};  // no reply: the balancer's cap on new connections, say
    std::atomic<long> other{0};
    std::atomic<long> okBeforeFirstRefusal{-1};
    std::string refusalBody;
    std::string retryAfter;
    std::mutex mutex;

    void count(const HttpReply& reply) {
        if (reply.status == 429) {
            long expected = -1;
            if (okBeforeFirstRefusal.compare_exchange_strong(expected, ok.load())) {
                const std::lock_guard lock(mutex);
                refusalBody = reply.body;
                retryAfter = reply.retryAfter;
            }
        }
        (reply.status == 200   ? ok
         : reply.status == 404 ? notFound
         : reply.status == 429 ? refused
         : reply.status == 0   ? closed
                               : other)++;
    }
    void print(const char* what, int seconds) const {
        std::printf(
            "%s from 127.0.0.2 for %d s: %ld 200, %ld 404, %ld 429, %ld closed unanswered, %ld "
            "other; first 429 after "
            "%ld 200s: %s (Retry-After: %s)\n",
            what, seconds, ok.load(), notFound.load(), refused.load(), closed.load(), other.load(),
            okBeforeFirstRefusal.load(), refusalBody.c_str(), retryAfter.c_str());
    }
};

// Runs `request` on `threads` threads from 127.0.0.2 for the given time.
void flood(int threads, int seconds, const std::function<HttpReply()>& request, Flood& flood) {
    std::vector<std::thread> senders;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < threads; ++i) {
        senders.emplace_back([&] {
            while (Clock::now() < end) {
                flood.count(request());
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
}

int createFlood(unsigned short port, const std::string& caFile, int threads, int seconds) {
    const HttpsClient attacker(port, caFile, "127.0.0.2");
    Flood created;
    flood(
        threads, seconds, [&] { return attacker.post("/api/create", R"({"startingAs":1})"); },
        created);
    created.print("creates", seconds);
    const HttpReply other =
        HttpsClient(port, caFile, "127.0.0.3").post("/api/create", R"({"startingAs":1})");
    std::printf("then a create from 127.0.0.3: %d\n", other.status);
    return 0;
}

// A game between 127.0.0.3 and 127.0.0.4, a move every 250 ms with a poll before it, as the
// client does; true when every request was answered 200.
bool playWholeGame(unsigned short port, const std::string& caFile, int& requests) {
    const HttpsClient x(port, caFile, "127.0.0.3");
    const HttpsClient o(port, caFile, "127.0.0.4");
    const HttpReply created = x.post("/api/create", R"({"startingAs":2})");
    const std::string id = created.json().value("id", "");
    const HttpReply joined = o.get("/api/game/" + id + "/join");
    const std::string players[] = {joined.json().value("player", ""),
                                   created.json().value("player", "")};
    bool allOk = created.status == 200 && joined.status == 200;
    requests = 2;
    Referee referee;
    std::mt19937_64 random(3);
    while (!referee.ended && allOk && requests < 2000) {
        const bool xMoves = referee.toMove == 2;
        const HttpsClient& mover = xMoves ? x : o;
        const std::string& player = players[xMoves ? 1 : 0];
        std::this_thread::sleep_for(250ms);
        allOk = allOk && mover.get("/api/game/" + id).status == 200;
        HttpReply reply;
        if (referee.chainFrom && random() % 3 == 0) {
            reply = mover.get("/api/game/" + id + "/pass/" + player);
            referee.pass();
        } else {
            const std::vector<karvel::Move> moves = referee.legalMoves();
            const karvel::Move chosen = moves[random() % moves.size()];
            const nlohmann::json body = {{"player", player},
                                         {"move",
                                          {{"from", {{"x", chosen.from.x}, {"y", chosen.from.y}}},
                                           {"to", {{"x", chosen.to.x}, {"y", chosen.to.y}}}}}};
            reply = mover.post("/api/game/" + id + "/move", body.dump());
            referee.jump(chosen);
        }
        requests += 2;
        allOk = allOk && reply.status == 200;
    }
    return allOk && referee.ended;
}

int unknownPolls(unsigned short port, const std::string& caFile, int threads, int seconds) {
    const HttpsClient attacker(port, caFile, "127.0.0.2");
    Flood polled;
    std::atomic<unsigned long> next{0};
    std::thread game([&] {
        int requests = 0;
        const bool undisturbed = playWholeGame(port, caFile, requests);
        std::printf("meanwhile 127.0.0.3 and 127.0.0.4 played a whole game: %s (%d requests)\n",
                    undisturbed ? "every request 200" : "DISTURBED", requests);
    });
    flood(
        threads, seconds,
        [&] {
            char id[40];
            std::snprintf(id, sizeof id, "%08lx-0000-4000-8000-000000000000", next++);
            return attacker.get(std::string("/api/game/") + id);
        },
        polled);
    polled.print("polls of unknown ids", seconds);
    std::printf("database lookups caused: %ld, %.1f/s\n", polled.notFound.load(),
                static_cast<double>(polled.notFound.load()) / seconds);
    game.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s PORT CA_FILE slow-clients N [SECONDS]\n"
                     "       %s PORT CA_FILE locked-db DB_FILE [SECONDS]\n"
                     "       %s PORT CA_FILE create-flood|unknown-polls THREADS [SECONDS]\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::stoi(argv[1]));
    const std::string mode = argv[3];
    const int seconds = argc > 5 ? std::stoi(argv[5]) : 10;
    if (mode == "slow-clients") {
        return slowClients(port, argv[2], std::stoi(argv[4]), seconds);
    }
    if (mode == "locked-db") {
        return lockedDatabase(port, argv[2], argv[4], seconds);
    }
    if (mode == "create-flood") {
        return createFlood(port, argv[2], std::stoi(argv[4]), seconds);
    }
    if (mode == "unknown-polls") {
        return unknownPolls(port, argv[2], std::stoi(argv[4]), seconds);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
