// Two service instances sharing one PostgreSQL server, reached directly and through HAProxy.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "Balancer.h"
#include "OpensslCommands.h"
#include "PostgresServer.h"
#include "Referee.h"
#include "ServiceFixture.h"
#include "postgres/Postgres.h"

namespace karvel::service::server::testing {
namespace {

constexpr const char* kDirectAddress = "127.0.0.2";
// Longer than the time between two writes of a player's presence (3 s), so that a player who
// keeps sending it is never reported.
constexpr int kAbandonSeconds = 5;

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        postgres_.createDatabase("karvel");
        const std::filesystem::path ticketKeys = dir_.path() / "ticket.keys";
        std::ofstream(ticketKeys) << newTicketKeyLine() << '\n';
        std::filesystem::permissions(
            ticketKeys, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        for (auto& instance : instances_) {
            instance = std::make_unique<ServiceProcess>(
                dir_.path(),
                std::vector<std::string>{"--db", postgres_.uri("karvel"), "--timeout", "5",
                                         "--threads", "2", "--proxy-from", "127.0.0.1/32",
                                         "--tls-ticket-keys", ticketKeys.string(),
                                         "--abandon-seconds", std::to_string(kAbandonSeconds)});
        }
        balancer_ = std::make_unique<Balancer>(
            dir_.path(), std::vector<unsigned short>{instances_[0]->port(), instances_[1]->port()});
    }

    // Straight to an instance, from an address that is not the balancer's.
    HttpsClient instance(std::size_t i) const { return instances_[i % 2]->client(kDirectAddress); }

    PostgresServer postgres_;
    TempDir dir_;
    std::unique_ptr<ServiceProcess> instances_[2];
    std::unique_ptr<Balancer> balancer_;
};

Seat create(const HttpsClient& client, Piece team) {
    const HttpReply reply = client.post("/api/create", nlohmann::json{{"startingAs", team}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Seat{reply.json().value("id", ""), reply.json().value("player", ""), team};
}

Seat join(const HttpsClient& client, const std::string& gameId) {
    const HttpReply reply = client.get("/api/game/" + gameId + "/join");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Seat{gameId, reply.json().value("player", ""), reply.json().value("team", 0)};
}

HttpReply move(const HttpsClient& client, const Seat& seat, const Move& move) {
    return client.post("/api/game/" + seat.gameId + "/move", moveBody(seat.player, move));
}

HttpReply pass(const HttpsClient& client, const Seat& seat) {
    return client.get("/api/game/" + seat.gameId + "/pass/" + seat.player);
}

HttpReply poll(const HttpsClient& client, const std::string& gameId) {
    return client.get("/api/game/" + gameId);
}

// A game between two people: the referee's choice of jumps, each request sent through the client
// that `via` gives for its number. Plays until the end or `turns` requests, whichever is first.
void play(Referee& referee, const Seat& x, const Seat& o, int turns,
          const std::function<HttpsClient(int)>& via, std::mt19937_64& random) {
    for (int request = 0; request < turns && !referee.ended; ++request) {
        const Seat& mover = referee.toMove == 2 ? x : o;
        if (referee.chainFrom && random() % 3 == 0) {
            ASSERT_EQ(pass(via(request), mover).status, 200);
            referee.pass();
            continue;
        }
        const std::vector<Move> moves = referee.legalMoves();
        const Move chosen = moves[random() % moves.size()];
        const HttpReply reply = move(via(request), mover, chosen);
        ASSERT_EQ(reply.status, 200) << reply.body;
        referee.jump(chosen);
        ASSERT_EQ(reply.json()["board"], referee.board.toString());
    }
}

// Count of the balancer's log lines for connections it passed to each instance.
std::vector<int> connectionsPerInstance(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::vector<int> counts(2);
    for (std::string line; std::getline(in, line);) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] +=
                line.find("karvel instances/instance" + std::to_string(i + 1)) != std::string::npos;
        }
    }
    return counts;
}

// HAProxy logs a connection when it closes, a moment after the client is done.
std::vector<int> connectionsOnceLogged(const std::filesystem::path& log, int atLeast) {
    std::vector<int> counts;
    for (int wait = 0; wait < 50; ++wait) {
        counts = connectionsPerInstance(log);
        if (counts[0] + counts[1] >= atLeast) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return counts;
}

// The balancer keeps each client on one instance; the shared ticket keys let the client resume
// on the other when its own dies.
TEST_F(ClusterTest, AClientStaysOnOneInstanceAndResumesOnTheOtherWhenItDies) {
    const std::filesystem::path haproxyLog = dir_.path() / "haproxy.log";
    const std::vector<int> before = connectionsPerInstance(haproxyLog);
    std::map<std::string, std::string> newest;
    for (const std::string version : {"-tls1_2", "-tls1_3"}) {
        const std::string session = (dir_.path() / ("session" + version)).string();
        const OpensslReply first =
            opensslRequest(balancer_->port(), version + " -sess_out " + session);
        ASSERT_TRUE(isNewSession(first.summary)) << version << ": " << first.summary;
        // As the client does, each connection offers the newest session: in TLS 1.3 the ticket
        // of the previous connection, as a TLS 1.3 ticket is meant for one use.
        std::string offered = session;
        for (int request = 0; request < 3; ++request) {
            const std::string next =
                version == "-tls1_3" ? session + "-" + std::to_string(request) : session;
            const std::string saveNext = next == offered ? "" : " -sess_out " + next;
            const OpensslReply again =
                opensslRequest(balancer_->port(), version + " -sess_in " + offered + saveNext);
            offered = next;
            EXPECT_TRUE(isResumedSession(again.summary)) << version << ": " << again.summary;
            EXPECT_EQ(again.status, 200) << version;
        }
        newest[version] = offered;
    }
    const std::vector<int> served = connectionsOnceLogged(haproxyLog, before[0] + before[1] + 8);
    const int gainedFirst = served[0] - before[0];
    const int gainedSecond = served[1] - before[1];
    // Also counted may be the balancer's first request, which its start made from this address.
    ASSERT_GE(gainedFirst + gainedSecond, 8);
    ASSERT_TRUE(gainedFirst == 0 || gainedSecond == 0)
        << "one client spread over both instances: " << gainedFirst << " and " << gainedSecond;

    const std::size_t own = gainedFirst > 0 ? 0 : 1;
    instances_[own]->signal(SIGKILL);
    instances_[own]->waitForExit();
    for (const auto& [version, session] : newest) {
        const OpensslReply moved =
            opensslRequest(balancer_->port(), version + " -sess_in " + session);
        EXPECT_TRUE(isResumedSession(moved.summary)) << version << ": " << moved.summary;
        EXPECT_EQ(moved.status, 200) << version;
    }
    const std::vector<int> after = connectionsOnceLogged(haproxyLog, served[0] + served[1] + 2);
    EXPECT_GE(after[1 - own], served[1 - own] + 2) << "the other instance did not take over";
}

// Each instance limits creates per client address; through the balancer one address still gets
// no more than one instance's burst, plus what its rate adds meanwhile, whichever instance it
// lands on. Round robin would give it one burst per instance.
TEST_F(ClusterTest, OneAddressGetsOneInstancesBurstOfCreatesThroughTheBalancer) {
    constexpr int kBurst = 60;          // the instances' default --create-burst
    constexpr double kPerSecond = 1.0;  // and --create-rate, 60 a minute
    for (const std::string source : {"127.0.0.3", "127.0.0.4"}) {
        const auto start = std::chrono::steady_clock::now();
        int created = 0;
        for (int request = 0; request < 2 * kBurst; ++request) {
            const HttpReply reply = balancer_->client(source).post(
                "/api/create", nlohmann::json{{"startingAs", 2}}.dump());
            ASSERT_TRUE(reply.status == 200 || reply.status == 429) << reply.body;
            created += reply.status == 200 ? 1 : 0;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(created, kBurst) << source;
        EXPECT_LE(created, kBurst + static_cast<int>(kPerSecond * elapsed.count()) + 1)
            << source << " in " << elapsed.count() << " s";
    }
}

TEST_F(ClusterTest, AGameWhoseRequestsAlternateBetweenTheInstancesPlaysToTheEnd) {
    std::mt19937_64 random(5);
    const Seat x = create(instance(0), 2);
    const Seat o = join(instance(1), x.gameId);
    Referee referee;
    play(
        referee, x, o, 400, [this](int request) { return instance(request); }, random);
    ASSERT_TRUE(referee.ended);
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json final = poll(instance(i), x.gameId).json();
        EXPECT_EQ(final["state"], 2);
        EXPECT_EQ(final["board"], referee.board.toString());
    }
}

TEST_F(ClusterTest, IdenticalMovesSentToBothInstancesAtOnceApplyOnce) {
    constexpr int kSenders = 8;
    const Seat x = create(instance(0), 2);
    const Seat o = join(instance(1), x.gameId);
    Referee referee;
    for (int turn = 0; turn < 3; ++turn) {
        const Move chosen = referee.legalMoves().front();
        const Seat& mover = referee.toMove == 2 ? x : o;
        std::atomic<int> applied{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        senders.reserve(kSenders);
        for (int i = 0; i < kSenders; ++i) {
            senders.emplace_back([&, i] {
                while (!go) {
                    std::this_thread::yield();
                }
                const int status = move(instance(i), mover, chosen).status;
                applied += status == 200 ? 1 : 0;
                EXPECT_TRUE(status == 200 || status == 409) << status;
            });
        }
        go = true;
        for (auto& sender : senders) {
            sender.join();
        }
        EXPECT_EQ(applied, 1);
        referee.jump(chosen);
        if (referee.chainFrom) {
            ASSERT_EQ(pass(instance(turn), mover).status, 200);
            referee.pass();
        }
        EXPECT_EQ(poll(instance(turn + 1), x.gameId).json()["board"], referee.board.toString());
    }
}

// Each instance works out the AI's jump on its own; only the first to write may apply it.
TEST_F(ClusterTest, AiMovesAskedOfBothInstancesAtOnceApplyOnce) {
    const Seat human = create(instance(0), 1);
    ASSERT_EQ(instance(1).get("/api/game/" + human.gameId + "/ai/join").status, 200);
    const std::string body = nlohmann::json{{"player", human.player}, {"level", 1}}.dump();
    std::atomic<int> applied{0};
    std::vector<std::thread> askers;
    askers.reserve(4);
    for (std::size_t i = 0; i < 4; ++i) {
        askers.emplace_back([&, i] {
            const HttpReply reply =
                instance(i).post("/api/game/" + human.gameId + "/ai/move/", body);
            applied += reply.status == 200 ? 1 : 0;
            EXPECT_TRUE(reply.status == 200 || reply.status == 409) << reply.body;
        });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    EXPECT_EQ(applied, 1);
    // Exactly one of the human's pieces was jumped.
    const std::string board = poll(instance(0), human.gameId).json()["board"];
    EXPECT_EQ(std::count(board.begin(), board.end(), '1'), 7) << board;
}

TEST_F(ClusterTest, AGameGoesOnThroughTheBalancerWhenAnInstanceIsKilled) {
    std::mt19937_64 random(9);
    const auto viaBalancer = [this](int) { return balancer_->client(); };
    const Seat x = create(balancer_->client(), 2);
    const Seat o = join(balancer_->client(), x.gameId);
    Referee referee;
    play(referee, x, o, 6, viaBalancer, random);
    instances_[0]->signal(SIGKILL);
    instances_[0]->waitForExit();
    play(referee, x, o, 400, viaBalancer, random);
    EXPECT_TRUE(referee.ended);
    EXPECT_EQ(poll(balancer_->client(), x.gameId).json()["board"], referee.board.toString());
}

TEST_F(ClusterTest, APostgresRestartLosesNoAcknowledgedMove) {
    std::mt19937_64 random(13);
    const auto viaBalancer = [this](int) { return balancer_->client(); };
    const Seat x = create(balancer_->client(), 2);
    const Seat o = join(balancer_->client(), x.gameId);
    Referee referee;
    play(referee, x, o, 6, viaBalancer, random);
    ASSERT_FALSE(referee.ended);

    postgres_.stop();
    const Seat& mover = referee.toMove == 2 ? x : o;
    const Move next = referee.legalMoves().front();
    for (std::size_t i = 0; i < 2; ++i) {
        const HttpReply refused = move(instance(i), mover, next);
        EXPECT_EQ(refused.status, 503) << refused.body;
        EXPECT_FALSE(refused.json().value("message", "").empty());
        EXPECT_EQ(refused.retryAfter, "1");
        EXPECT_EQ(poll(instance(i), x.gameId).status, 503);
    }
    postgres_.start();

    // The instances connect again by themselves; the move goes through once they have.
    HttpReply moved;
    for (int attempt = 0; attempt < 50 && moved.status != 200; ++attempt) {
        moved = move(balancer_->client(), mover, next);
        if (moved.status != 200) {
            ASSERT_EQ(moved.status, 503) << moved.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_EQ(moved.status, 200) << moved.body;
    referee.jump(next);
    play(referee, x, o, 400, viaBalancer, random);
    EXPECT_TRUE(referee.ended);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(poll(instance(i), x.gameId).json()["board"], referee.board.toString());
        EXPECT_EQ(::kill(instances_[i]->pid(), 0), 0) << "instance " << i << " ended";
    }
}

// Each instance keeps only its own players' last hearings in memory; the times written are in
// the shared database, where the other instance reads them.
TEST_F(ClusterTest, APlayerHeardByOneInstanceIsPresentInThePollsOfTheOther) {
    const Seat x = create(instance(0), 2);
    const Seat o = join(instance(0), x.gameId);
    ASSERT_EQ(move(instance(0), x, Move{{0, 2}, {0, 0}}).status, 200);  // O to move
    nlohmann::json polled;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3 * kAbandonSeconds);
    while (std::chrono::steady_clock::now() < limit) {
        const HttpReply present =
            instance(0).get("/api/game/" + x.gameId + "/presence/" + x.player);
        ASSERT_EQ(present.status, 200) << present.body;
        polled = poll(instance(1), x.gameId).json();
        ASSERT_NE(polled.value("absent", nlohmann::json::object()).value("team", 0), 2) << polled;
        if (polled.contains("absent")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // O, heard by nobody since the join, is the one reported; X never was.
    ASSERT_TRUE(polled.contains("absent")) << polled;
    EXPECT_EQ(polled["absent"]["team"], 1) << polled;
    EXPECT_GE(polled["absent"]["seconds"], kAbandonSeconds) << polled;
    // The claim, at the other instance, sees the same silence.
    const HttpReply claimed = instance(1).get("/api/game/" + x.gameId + "/claim/" + x.player);
    ASSERT_EQ(claimed.status, 200) << claimed.body;
    EXPECT_EQ(poll(instance(0), x.gameId).json().at("abandoned"), 1);
    EXPECT_EQ(o.team, 1);
}

// A lock the database gives up waiting for (SQLSTATE 55P03, lock_timeout) is a passing state:
// the move gets 503 with a message, and goes through once the lock is gone.
TEST(PostgresLockTest, AMoveOnARowLockedTooLongGets503WithAMessageThenGoesThrough) {
    PostgresServer postgres;
    postgres.createDatabase("karvel");
    const TempDir dir;
    // A reply limit well past the database's lock_timeout.
    const ServiceProcess service(dir.path(), {"--db", postgres.uri("karvel"), "--timeout", "30"});
    const Seat x = create(service.client(), 2);
    join(service.client(), x.gameId);
    const Move first = Referee().legalMoves().front();

    PgConnection holder(postgres.uri("karvel"));
    holder.exec("BEGIN");
    // The id came from the service: a UUID, safe to quote.
    ASSERT_EQ(holder.exec("SELECT id FROM games WHERE id = '" + x.gameId + "' FOR UPDATE").rows(),
              1);
    const HttpReply refused = move(service.client(), x, first);
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_FALSE(refused.json().value("message", "").empty()) << refused.body;
    EXPECT_TRUE(service.waitForLog("lock timeout")) << service.log();
    holder.exec("ROLLBACK");
    EXPECT_EQ(move(service.client(), x, first).status, 200);
}

}  // namespace
}  // namespace karvel::service::server::testing
