/*
 * Runs HttpApi over HTTPS against local TLS servers whose certificates an openssl shell script
 * makes once per suite in a temporary folder. Each test trusts a chosen CA file, or the built-in
 * anchors when HttpApi is built with defaults. It then checks the success or exact failure text,
 * the server name indicated, and the request bytes the server saw. TlsServer's handshake log lets
 * later tests follow session offers and resumption across consecutive requests made through one
 * HttpApi. ScriptedServer supplies raw bytes that stall or flood a handshake.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browser/api/HttpApi.h"
#include "support/ScriptedServer.h"
#include "support/TlsServer.h"

namespace karvel::browser::api {
namespace {

using namespace std::chrono_literals;
using testing::Delivery;
using testing::ScriptedServer;
using testing::TlsBehaviour;
using testing::TlsHandshake;
using testing::TlsResumption;
using testing::TlsServer;

// The 40 'z' bytes are the body that successful requests compare against.
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'z');
// The request expected for a URL host of localhost: the Host line carries the name without the
// port.
const std::string kStatusRequest =
    "GET /api/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// A certificate authority and server certificates, made with the openssl command once for
// all the tests in a temporary folder.
class TlsTest : public ::testing::Test {
protected:
    // The certificates are made once and shared through the static folder_ by every test in the
    // suite until TearDownTestSuite deletes the folder.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/karvel-tls-XXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place, so pattern then holds the created
        // folder's path.
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder_ = pattern;
        const std::string script = "cd " + folder_.string() + R"( && {
            key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
            authority() {
                key "$1.key" &&
                openssl req -x509 -new -key "$1.key" -out "$1.pem" -subj "/CN=$1" -days 2
            }
            # server NAME COMMON_NAME SUBJECT_ALT_NAMES AUTHORITY DAYS
            server() {
                key "$1.key" &&
                openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2" &&
                printf 'subjectAltName=%s\n' "$3" > "$1.ext" &&
                openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial \
                    -extfile "$1.ext" -days "$5" -out "$1.pem"
            }
            authority ca && authority stranger &&
            server good localhost DNS:localhost ca 2 &&
            server expired localhost DNS:localhost ca -1 &&
            server elsewhere elsewhere.test DNS:elsewhere.test ca 2 &&
            server untrusted localhost DNS:localhost stranger 2 &&
            server address elsewhere.test DNS:elsewhere.test,IP:10.0.0.1,IP:127.0.0.1 ca 2 &&
            server otheraddress 127.0.0.1 IP:127.0.0.2 ca 2 &&
            server addressasname 127.0.0.1 DNS:127.0.0.1 ca 2 &&
            server renewed localhost DNS:localhost ca 2 &&
            server nameandaddress localhost DNS:localhost,IP:127.0.0.1 ca 2 &&
            : > empty.pem && echo 'not a certificate' > garbage.pem
        } > openssl.log 2>&1)";
        // std::system returns the shell's status, so any failing openssl step in the && chain
        // stops setup.
        ASSERT_EQ(0, std::system(script.c_str())) << "openssl failed, see " << folder_;
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    static std::string file(const std::string& name) { return (folder_ / name).string(); }

    // Each call builds a new client, and the resumption tests show that remembered sessions belong
    // to one HttpApi. Tests that count resumptions therefore make every request through the same
    // api.
    static HttpApi apiTrusting(const std::string& caFile, std::chrono::milliseconds timeout = 2s) {
        return HttpApi(
            HttpSettings{.caFile = caFile, .timeout = timeout, .limits = {}, .nameServers = {}});
    }

    struct Outcome {
        std::optional<ApiResponse> response;
        std::optional<ApiResponse> rejection;
    };

    // As in the plain HTTP tests, both callbacks copy the response and run before get returns.
    static Outcome get(HttpApi& api, const std::string& url) {
        Outcome outcome;
        RequestOptions options;
        options.url = url;
        options.onResponse = [&](ApiResponse& response) { outcome.response = response; };
        options.onReject = [&](ApiResponse& response) { outcome.rejection = response; };
        api.get(options);
        return outcome;
    }

    // The URL uses the name localhost, so the certificate is checked against that name and it is
    // indicated to the server.
    static std::string localhost(std::uint16_t port, const std::string& path = "/") {
        return "https://localhost:" + std::to_string(port) + path;
    }

    static inline std::filesystem::path folder_;
};

// The name indicated equals the URL host, and the Host line omits the port.
TEST_F(TlsTest, TrustedMatchingCertificateSucceedsAndSendsTheServerName) {
    TlsServer server(file("good.pem"), file("good.key"), kReply);
    HttpApi api = apiTrusting(file("ca.pem"));
    const Outcome outcome = get(api, localhost(server.port(), "/api/status"));
    ASSERT_TRUE(outcome.response) << outcome.rejection->data;
    EXPECT_EQ(200, outcome.response->status);
    EXPECT_EQ(std::string(40, 'z'), outcome.response->data);
    EXPECT_EQ("localhost", server.serverName());
    EXPECT_EQ(kStatusRequest, server.request());
}

// Each reason is matched as a substring of the failure text. An empty server.request() shows that
// no request bytes followed a failed verification.
TEST_F(TlsTest, CertificatesThatMustNotBeTrustedFailTheRequest) {
    struct CertificateCase {
        std::string name;
        std::string reason;  // part of the failure text
    };
    const CertificateCase cases[] = {
        {"untrusted", "not correctly signed by the trusted CA"},
        {"elsewhere", "does not match with the expected CN"},
        {"expired", "validity has expired"},
    };
    HttpApi api = apiTrusting(file("ca.pem"));
    for (const CertificateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(file(c.name + ".pem"), file(c.name + ".key"), kReply);
        const Outcome outcome = get(api, localhost(server.port()));
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(0, outcome.rejection->status);
        EXPECT_TRUE(outcome.rejection->data.starts_with("Certificate verification failed: "))
            << outcome.rejection->data;
        EXPECT_NE(std::string::npos, outcome.rejection->data.find(c.reason))
            << outcome.rejection->data;
        EXPECT_EQ("", server.request());
    }
}

// A host given as an address is checked against the address entries of the certificate alone:
// neither its common name nor a DNS entry spelling the address counts.
TEST_F(TlsTest, AddressHostMustBeListedAmongTheCertificateAddresses) {
    struct AddressCase {
        std::string name;
        bool accepted;
    };
    const AddressCase cases[] = {
        {"address", true},
        {"otheraddress", false},
        {"addressasname", false},
        {"good", false},
    };
    HttpApi api = apiTrusting(file("ca.pem"));
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(file(c.name + ".pem"), file(c.name + ".key"), kReply);
        const Outcome outcome =
            get(api, "https://127.0.0.1:" + std::to_string(server.port()) + "/api/status");
        if (c.accepted) {
            ASSERT_TRUE(outcome.response) << outcome.rejection->data;
            EXPECT_EQ(std::string(40, 'z'), outcome.response->data);
            EXPECT_EQ("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                      server.request());
            // An address is no server name, so none is indicated.
            EXPECT_EQ("", server.serverName());
        } else {
            ASSERT_TRUE(outcome.rejection);
            EXPECT_EQ(
                "Certificate verification failed: the certificate does not list the address "
                "127.0.0.1",
                outcome.rejection->data);
            EXPECT_EQ("", server.request());
        }
    }
}

// An untrusted certificate reached by address fails two checks, and the one failure text reports
// both.
TEST_F(TlsTest, AddressCheckAddsToTheOtherVerificationFailures) {
    TlsServer server(file("untrusted.pem"), file("untrusted.key"), kReply);
    HttpApi api = apiTrusting(file("ca.pem"));
    const Outcome outcome = get(api, "https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(outcome.rejection);
    EXPECT_TRUE(outcome.rejection->data.starts_with("Certificate verification failed: "))
        << outcome.rejection->data;
    EXPECT_NE(std::string::npos, outcome.rejection->data.find("does not list the address"));
    EXPECT_NE(std::string::npos, outcome.rejection->data.find("not correctly signed"));
}

TEST_F(TlsTest, ServerWithoutTls12IsRefused) {
    // The server allows nothing newer than TLS 1.1. The client refuses it in the handshake and
    // never sends the request.
    TlsServer server(file("good.pem"), file("good.key"), kReply, TlsBehaviour::OnlyTls11);
    HttpApi api = apiTrusting(file("ca.pem"));
    const Outcome outcome = get(api, localhost(server.port()));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_TRUE(outcome.rejection->data.starts_with("TLS handshake failed: "))
        << outcome.rejection->data;
    EXPECT_EQ("", server.request());
}

TEST_F(TlsTest, BuiltInTrustAnchorsAreLoadedAndDoNotTrustTheTestAuthority) {
    TlsServer server(file("good.pem"), file("good.key"), kReply);
    // With no CA file, the built-in anchors are used. The test authority is not among them, so
    // verification fails.
    HttpApi api;
    const Outcome outcome = get(api, localhost(server.port()));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_TRUE(outcome.rejection->data.starts_with("Certificate verification failed: "))
        << outcome.rejection->data;
}

// Every path gives the same "No trusted certificates" text, and because nothing listens on the
// port, a connect attempt would have produced a different failure.
TEST_F(TlsTest, TrustFileThatGivesNoCertificateFailsBeforeConnecting) {
    // Nothing listens on the port: had the client tried to connect, the text would say so.
    const std::uint16_t port = testing::closedPort();
    // A folder and a device too: reading them as files would ask for absurd amounts.
    for (const std::string& path : {file("missing.pem"), file("empty.pem"), file("garbage.pem"),
                                    folder_.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        HttpApi api = apiTrusting(path);
        const Outcome outcome = get(api, localhost(port));
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ("No trusted certificates could be read from " + path, outcome.rejection->data);
    }
}

// A server that says nothing, and warning alerts, which mbed TLS drops and reads past, whether
// they pour in or trickle in.
TEST_F(TlsTest, ServerCannotHoldTheHandshakePastItsDeadline) {
    // A warning alert record: "user canceled".
    const std::string alert("\x15\x03\x03\x00\x02\x01\x5a", 7);
    // "silent" sends nothing for 5 s. "flood" repeats a burst of a thousand alerts for 5 s. "drip"
    // sends one alert a byte every 20 ms. The 500 ms time-out must cover the whole handshake in
    // all three.
    struct StreamCase {
        std::string name;
        std::string bytes;
        Delivery delivery;
    };
    const StreamCase cases[] = {
        {"silent", "", Delivery{.holdOpen = 5s}},
        {"flood",
         [&] {
             std::string many;
             for (int i = 0; i < 1000; ++i) {
                 many += alert;
             }
             return many;
         }(),
         Delivery{.repeatFor = 5s, .answerAtOnce = true}},
        {"drip", alert,
         Delivery{.pieceSize = 1, .pause = 20ms, .repeatFor = 5s, .answerAtOnce = true}},
    };
    HttpApi api = apiTrusting(file("ca.pem"), 500ms);
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.bytes, c.delivery);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = get(api, localhost(server.port()));
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ("Timed out in the TLS handshake with localhost:" + std::to_string(server.port()),
                  outcome.rejection->data);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
}

TEST_F(TlsTest, AlertFloodCannotHoldTheReplyPastItsDeadline) {
    // The flood starts after the handshake, so the time-out ends the reply phase, and the text
    // says receiving, not handshake.
    TlsServer server(file("good.pem"), file("good.key"), kReply, TlsBehaviour::AlertFlood);
    HttpApi api = apiTrusting(file("ca.pem"), 500ms);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = get(api, localhost(server.port()));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out receiving the reply", outcome.rejection->data);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(TlsTest, PlainHttpServerFailsTheHandshake) {
    // Plain HTTP bytes arrive where a TLS record is expected. The handshake fails outright instead
    // of timing out.
    ScriptedServer plain("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
                         Delivery{.answerAtOnce = true});
    HttpApi api = apiTrusting(file("ca.pem"));
    const Outcome outcome = get(api, localhost(plain.port()));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_TRUE(outcome.rejection->data.starts_with("TLS handshake failed: "))
        << outcome.rejection->data;
}

// The status line arrives before the fatal alert, so the rejection keeps 200 and carries the
// receive error text.
TEST_F(TlsTest, FatalAlertMidReplyFailsTheRequest) {
    TlsServer server(file("good.pem"), file("good.key"), kReply, TlsBehaviour::AlertMidReply);
    HttpApi api = apiTrusting(file("ca.pem"));
    const Outcome outcome = get(api, localhost(server.port()));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ(200, outcome.rejection->status);
    EXPECT_TRUE(outcome.rejection->data.starts_with("TLS error while receiving: "))
        << outcome.rejection->data;
}

// Each request is a new connection; from the second on, the client offers the session of the
// one before, and the server resumes it if it can. Nothing the server or the caller sees of the
// request changes either way.
TEST_F(TlsTest, LaterConnectionsOfferTheSessionAndResumeWhereTheServerAllows) {
    struct ResumptionCase {
        std::string name;
        TlsResumption resumption;
        bool resumes;
    };
    const ResumptionCase cases[] = {
        {"sessions kept by id", TlsResumption::ById, true},
        {"session tickets", TlsResumption::ByTicket, true},
        {"resumption refused", TlsResumption::Refused, false},
    };
    for (const ResumptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(file("good.pem"), file("good.key"), kReply, TlsBehaviour::Answer,
                         c.resumption, 3);
        HttpApi api = apiTrusting(file("ca.pem"));
        for (int request = 0; request < 3; ++request) {
            const Outcome outcome = get(api, localhost(server.port(), "/api/status"));
            ASSERT_TRUE(outcome.response) << outcome.rejection->data;
            EXPECT_EQ(200, outcome.response->status);
            EXPECT_EQ(std::string(40, 'z'), outcome.response->data);
        }
        // Handshake 0 offers no session, and every later one offers the previous session. It
        // resumes only where the server allows. The indicated name and the request bytes stay the
        // same every time.
        const std::vector<TlsHandshake> seen = server.handshakes();
        ASSERT_EQ(3U, seen.size());
        for (std::size_t at = 0; at < seen.size(); ++at) {
            SCOPED_TRACE(at);
            EXPECT_EQ(at > 0, seen[at].offered);
            EXPECT_EQ(at > 0 && c.resumes, seen[at].resumed);
            EXPECT_EQ("localhost", seen[at].serverName);
            EXPECT_EQ(kStatusRequest, seen[at].request);
        }
    }
}

// A server restarted with another certificate has forgotten the session the client keeps, so
// the client's full handshake verifies the new certificate. A failed verification leaves the
// client no session to offer the time after.
TEST_F(TlsTest, CertificateChangedUnderAKeptSessionIsVerified) {
    struct CertificateCase {
        std::string name;
        bool trusted;
        std::string reason;  // part of the failure text
    };
    const CertificateCase cases[] = {
        {"renewed", true, ""},
        {"untrusted", false, "not correctly signed by the trusted CA"},
        {"elsewhere", false, "does not match with the expected CN"},
    };
    // One good request stores a session, then the server restarts with a new certificate. Request
    // 2 offers the old session, which the server no longer has, so a full handshake verifies the
    // new certificate. If that verification succeeds, request 3 offers and resumes the new
    // session; if it fails, nothing is offered.
    for (const CertificateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(file("good.pem"), file("good.key"), kReply, TlsBehaviour::Answer,
                         TlsResumption::ById, 3);
        HttpApi api = apiTrusting(file("ca.pem"));
        ASSERT_TRUE(get(api, localhost(server.port())).response);
        server.restart(file(c.name + ".pem"), file(c.name + ".key"));
        for (int request = 0; request < 2; ++request) {
            const Outcome outcome = get(api, localhost(server.port()));
            if (c.trusted) {
                ASSERT_TRUE(outcome.response) << outcome.rejection->data;
                EXPECT_EQ(std::string(40, 'z'), outcome.response->data);
            } else {
                ASSERT_TRUE(outcome.rejection);
                EXPECT_TRUE(
                    outcome.rejection->data.starts_with("Certificate verification failed: "))
                    << outcome.rejection->data;
                EXPECT_NE(std::string::npos, outcome.rejection->data.find(c.reason))
                    << outcome.rejection->data;
            }
        }
        const std::vector<TlsHandshake> seen = server.handshakes();
        ASSERT_EQ(3U, seen.size());
        EXPECT_TRUE(seen[1].offered);
        EXPECT_FALSE(seen[1].resumed);
        // The renewed certificate's session resumes; after a failure nothing is offered.
        EXPECT_EQ(c.trusted, seen[2].offered);
        EXPECT_EQ(c.trusted, seen[2].resumed);
    }
}

// A fatal alert mid-reply and a 503 status both fail the request. In either case no session is
// kept, so the second handshake offers nothing.
TEST_F(TlsTest, RequestFailingAfterTheHandshakeLeavesNoSessionToOffer) {
    struct FailureCase {
        std::string name;
        TlsBehaviour behaviour;
        std::string reply;
    };
    const FailureCase cases[] = {
        {"fatal alert mid-reply", TlsBehaviour::AlertMidReply, kReply},
        {"error status", TlsBehaviour::Answer,
         "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(file("good.pem"), file("good.key"), c.reply, c.behaviour,
                         TlsResumption::ById, 2);
        HttpApi api = apiTrusting(file("ca.pem"));
        for (int request = 0; request < 2; ++request) {
            EXPECT_TRUE(get(api, localhost(server.port())).rejection);
        }
        const std::vector<TlsHandshake> seen = server.handshakes();
        ASSERT_EQ(2U, seen.size());
        EXPECT_FALSE(seen[1].offered);
    }
}

// Sessions are kept by host and port as written in the URL: the same server reached by its
// address, or another server on the same host, is offered nothing.
TEST_F(TlsTest, SessionIsOfferedOnlyToTheHostAndPortItCameFrom) {
    TlsServer first(file("nameandaddress.pem"), file("nameandaddress.key"), kReply,
                    TlsBehaviour::Answer, TlsResumption::ById, 3);
    TlsServer second(file("nameandaddress.pem"), file("nameandaddress.key"), kReply,
                     TlsBehaviour::Answer, TlsResumption::ById, 1);
    HttpApi api = apiTrusting(file("ca.pem"));
    // The order is: first server by name, second server by name, first server by address, then
    // first server by name again. atFirst[1] is the connection by address, and atFirst[2] is the
    // return by name.
    for (const std::string& url :
         {localhost(first.port()), localhost(second.port()),
          "https://127.0.0.1:" + std::to_string(first.port()) + "/", localhost(first.port())}) {
        const Outcome outcome = get(api, url);
        ASSERT_TRUE(outcome.response) << url << ": " << outcome.rejection->data;
    }
    const std::vector<TlsHandshake> atFirst = first.handshakes();
    ASSERT_EQ(3U, atFirst.size());
    EXPECT_FALSE(atFirst[1].offered);
    // The first host and port still get their session.
    EXPECT_TRUE(atFirst[2].resumed);
    const std::vector<TlsHandshake> atSecond = second.handshakes();
    ASSERT_EQ(1U, atSecond.size());
    EXPECT_FALSE(atSecond[0].offered);
}

}  // namespace
}  // namespace karvel::browser::api
