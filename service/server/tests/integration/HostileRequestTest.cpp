// Requests meant to exhaust the service: each is cut off, and the service keeps serving.
#include <functional>
#include <optional>
#include <thread>

#include "ServiceFixture.h"
#include "WriteLockHolder.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;

// Far more than any limit of the service: sending this much means nothing stopped it.
constexpr std::size_t kEnough = std::size_t{64} * 1024 * 1024;

// Whether `condition` comes to hold within ten seconds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Two network threads and a two-second time-out, from the fixture.
class HostileRequestTest : public ServiceFixture {
protected:
    RawTlsConnection connect() const {
        return RawTlsConnection(service_->port(), testCerts().caFile);
    }
    void expectStillServing() const {
        EXPECT_EQ(service_->client().get("/api/status").status, 200);
    }
    bool logged(const std::string& line) const { return service_->waitForLog(line); }
};

TEST_F(HostileRequestTest, ABodyDeclaredTooLargeIsRefusedBeforeItIsRead) {
    RawTlsConnection connection = connect();
    ASSERT_TRUE(connection.handshakeDone());
    ASSERT_TRUE(connection.write(
        "POST /api/create HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000000000\r\n\r\n"));
    const std::string answer = connection.readUntilClosed(5s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0U) << answer;
    EXPECT_NE(answer.find("\"message\""), std::string::npos) << answer;
    expectStillServing();
}

// A reply to a request that asked to close is held back for the close; bytes the client sends
// after all, left unread, turn that close into a reset, which must not take the reply with it.
TEST_F(HostileRequestTest, BytesSentAfterAskingToCloseDoNotCostTheReply) {
    WriteLockHolder lock(service_->databaseFile());  // keeps the create waiting
    ASSERT_TRUE(lock.locked());
    RawTlsConnection connection = connect();
    ASSERT_TRUE(connection.handshakeDone());
    const std::string body = R"({"startingAs":1})";
    ASSERT_TRUE(connection.write(
        "POST /api/create HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body));
    // The request is read (and waits for the lock) before more bytes come...
    ASSERT_TRUE(eventually([&] { return connection.unreadByService() == 0U; }));
    ASSERT_TRUE(connection.write("GET /api/status HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    // ...which reach the service and wait there, unread, when the reply is made.
    ASSERT_TRUE(eventually([&] { return connection.unreadByService().value_or(0) > 0; }));
    lock.release();
    const std::string answer = connection.readUntilClosed(5s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0U) << answer;
    EXPECT_NE(answer.find("\"id\""), std::string::npos) << answer;
}

TEST_F(HostileRequestTest, AnEndlessChunkedBodyIsCutOff) {
    RawTlsConnection connection = connect();
    ASSERT_TRUE(connection.write(
        "POST /api/create HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "400\r\n" + std::string(1024, 'a') + "\r\n";
    std::size_t sent = 0;
    while (sent < kEnough && connection.write(chunk, 2s)) {
        sent += chunk.size();
    }
    EXPECT_LT(sent, kEnough) << "the service kept reading";
    EXPECT_TRUE(logged("\"POST /api/create\" 413")) << service_->log();
    expectStillServing();
}

TEST_F(HostileRequestTest, AHeaderLineWithoutEndIsCutOff) {
    RawTlsConnection connection = connect();
    ASSERT_TRUE(connection.write("GET /api/status HTTP/1.1\r\nHost: localhost\r\nX-Pad: "));
    std::size_t sent = 0;
    const std::string pad(1024, 'a');
    while (sent < kEnough && connection.write(pad, 2s)) {
        sent += pad.size();
    }
    EXPECT_LT(sent, kEnough) << "the service kept reading";
    EXPECT_TRUE(logged("431")) << service_->log();
    expectStillServing();
}

TEST_F(HostileRequestTest, ABodySentAByteASecondIsCutOffAtTheTimeOut) {
    RawTlsConnection connection = connect();
    const std::string body = R"({"startingAs":1})";
    ASSERT_TRUE(
        connection.write("POST /api/create HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n"));
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (sent < body.size() && connection.write(body.substr(sent, 1))) {
        ++sent;
        if (connection.closedWithin(1s)) {
            break;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(sent, body.size()) << "the whole slow body was accepted";
    EXPECT_LT(took, 8s);
    expectStillServing();
}

// More idle connections than threads, some never starting TLS: requests are still answered,
// idle connections are closed at the time-out and the memory stays small.
TEST_F(HostileRequestTest, IdleConnectionsNeitherBlockRequestsNorGrowMemory) {
    expectStillServing();
    const long before = service_->residentKiB();
    std::vector<std::unique_ptr<IdleTcpConnection>> silent;
    std::vector<std::unique_ptr<RawTlsConnection>> idle;
    for (int i = 0; i < 30; ++i) {  // within the cap for one address
        silent.push_back(std::make_unique<IdleTcpConnection>(service_->port()));
        idle.push_back(std::make_unique<RawTlsConnection>(service_->port(), testCerts().caFile));
        ASSERT_TRUE(idle.back()->handshakeDone());
        ASSERT_TRUE(idle.back()->write("GET /api/status HTTP/1.1\r\nHost: loc"));
    }
    for (int i = 0; i < 5; ++i) {
        const Seat x = create(2);
        EXPECT_EQ(get(x.gameId).status, 200);
    }
    const long during = service_->residentKiB();
    EXPECT_LT(during - before, 32 * 1024) << "KiB resident before " << before;

    EXPECT_TRUE(silent.front()->closedWithin(5s)) << "a connection without handshake was kept";
    EXPECT_TRUE(idle.back()->closedWithin(5s)) << "a half-sent request was kept";
    expectStillServing();
}

// A terminal shown the log must not obey what a client wrote: C1 controls such as CSI (0x9b),
// raw or UTF-8 encoded, and every other byte outside printable ASCII are written as \xHH. (The
// parser already refuses C0 controls in a target.)
TEST_F(HostileRequestTest, BytesOutsidePrintableAsciiInATargetAreEscapedInTheLog) {
    RawTlsConnection connection = connect();
    ASSERT_TRUE(
        connection.write("GET /api/\x9b"
                         "31m\xc2\x9b\x85\"\\ HTTP/1.1\r\nHost: localhost\r\n"
                         "Connection: close\r\n\r\n"));
    EXPECT_EQ(connection.readUntilClosed(5s).rfind("HTTP/1.1 404", 0), 0U);
    EXPECT_TRUE(logged(R"("GET /api/\x9b31m\xc2\x9b\x85\x22\x5c" 404)")) << service_->log();
    const std::string log = service_->log();
    for (const char c : log) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7f)) << "byte " << int{byte};
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
