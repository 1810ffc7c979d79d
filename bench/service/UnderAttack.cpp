// What hostile load does to a well-behaved client's requests (status and polls, a new TLS
// connection each, like the game client):
//   slow-clients N: 127.0.0.1 keeps N connections that never finish a request (half never
//     start TLS, half stop inside their header), reopening each as the service closes it, while
//     127.0.0.2 sends its requests;
//   locked-db DB_FILE: the database is write-locked by this process while 16 clients keep
//     sending creates, and status and polls are sent meanwhile.
// Usage: karvel-bench-under-attack PORT CA_FILE slow-clients N [SECONDS]
//        karvel-bench-under-attack PORT CA_FILE locked-db DB_FILE [SECONDS]
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Latency.h"
#include "TestClient.h"

using karvel::service::server::testing::HttpReply;
using karvel::service::server::testing::HttpsClient;
using karvel::service::server::testing::IdleTcpConnection;
using karvel::service::server::testing::RawTlsConnection;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s PORT CA_FILE slow-clients N [SECONDS]\n"
                     "       %s PORT CA_FILE locked-db DB_FILE [SECONDS]\n",
                     argv[0], argv[0]);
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
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
