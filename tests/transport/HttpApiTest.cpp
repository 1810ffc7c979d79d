/*
 * Exercises HttpApi end to end against local scripted servers, silent listeners and a scripted
 * name server. The tests check the exact request bytes the client writes, and which callback each
 * reply or failure reaches: onResponse or onReject. Helpers build a client with a short time-out,
 * a URL aimed at a scripted server, and RequestOptions whose callbacks copy the ApiResponse into
 * an Outcome held by reference. Each request therefore finishes inside the api call before its
 * Outcome is read. A failure is identified by its text and a status of 0 when no status line was
 * read. Time-bound tests measure elapsed steady_clock time against ceilings well above the
 * configured time-out.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/api/Error.h"
#include "browser/api/HttpApi.h"
#include "browser/api/Resolver.h"
#include "support/ScriptedResolver.h"
#include "support/ScriptedServer.h"

namespace karvel::browser::api {
namespace {

using namespace std::chrono_literals;
using testing::closedPort;
using testing::Delivery;
using testing::ScriptedServer;

// A minimal 200 reply whose Content-Length of 2 matches the body "ok", so the client can stop
// reading at the end of the body.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The CA file is empty and the limits are defaulted. An empty nameServers string is passed through
// as is; tests that need the scripted resolver pass its nameServers() instead.
HttpApi shortTimeoutApi(std::chrono::milliseconds timeout = 1s,
                        const std::string& nameServers = "") {
    return HttpApi(
        HttpSettings{.caFile = "", .timeout = timeout, .limits = {}, .nameServers = nameServers});
}

// The host is always the numeric loopback address, so no name is resolved and the Host header
// carries 127.0.0.1.
std::string urlOf(const ScriptedServer& server, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// What reached the callbacks of one request.
struct Outcome {
    std::optional<ApiResponse> response;
    std::optional<ApiResponse> rejection;
};

// Both lambdas capture outcome by reference, so the options must not be used after that Outcome is
// gone. Each callback copies the response it is handed, so the Outcome keeps its own values once
// the client returns.
RequestOptions optionsFor(std::string url, Outcome& outcome) {
    RequestOptions options;
    options.url = std::move(url);
    options.onResponse = [&outcome](ApiResponse& response) { outcome.response = response; };
    options.onReject = [&outcome](ApiResponse& response) { outcome.rejection = response; };
    return options;
}

// The returned Outcome is filled only because api.get calls the callbacks before it returns.
Outcome get(HttpApi& api, const std::string& url) {
    Outcome outcome;
    api.get(optionsFor(url, outcome));
    return outcome;
}

TEST(HttpApiRequestBytes, GetSendsFourLinesWithTheBareHost) {
    ScriptedServer server(kOk);
    HttpApi api = shortTimeoutApi();
    const Outcome outcome = get(api, urlOf(server, "/api/status"));
    EXPECT_EQ("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
              server.request());
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(200, outcome.response->status);
    EXPECT_EQ("ok", outcome.response->data);
    EXPECT_FALSE(outcome.rejection);
}

// The path "api/create" has no leading slash, yet the request line starts "/api/create". The body
// {"startingAs":1} is 16 bytes, which gives Content-Length: 16. Content-Length comes before
// Connection, and the caller's headers follow, one line per value in the order given.
TEST(HttpApiRequestBytes, PostSendsLengthBodyAndHeaderValuesInOrder) {
    ScriptedServer server(kOk);
    HttpApi api = shortTimeoutApi();
    Outcome outcome;
    RequestOptions options = optionsFor(urlOf(server, "api/create"), outcome);
    options.data = R"({"startingAs":1})";
    options.headers = {{{"Accept", {"application/json", "text/plain"}}}};
    api.post(options);
    EXPECT_EQ(
        "POST /api/create HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16\r\n"
        "Connection: close\r\nAccept: application/json\r\nAccept: text/plain\r\n\r\n"
        R"({"startingAs":1})",
        server.request());
    EXPECT_TRUE(outcome.response);
}

// PUT and PATCH send options.data like POST. DELETE writes neither a body nor a Content-Length
// line even though data is set, exactly as GET does.
TEST(HttpApiRequestBytes, OtherVerbsFollowPostAndGet) {
    struct Verb {
        std::function<void(HttpApi&, const RequestOptions&)> call;
        std::string expected;
    };
    const std::string tail = "Host: 127.0.0.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx";
    const Verb verbs[] = {
        {[](HttpApi& api, const RequestOptions& o) { api.put(o); }, "PUT /r HTTP/1.1\r\n" + tail},
        {[](HttpApi& api, const RequestOptions& o) { api.patch(o); },
         "PATCH /r HTTP/1.1\r\n" + tail},
        {[](HttpApi& api, const RequestOptions& o) { api.delete_(o); },
         "DELETE /r HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
    };
    HttpApi api = shortTimeoutApi();
    // One client serves every verb. Each verb gets a fresh ScriptedServer, and each server records
    // the single request it receives.
    for (const Verb& verb : verbs) {
        ScriptedServer server(kOk);
        Outcome outcome;
        RequestOptions options = optionsFor(urlOf(server, "/r"), outcome);
        options.data = "x";
        verb.call(api, options);
        EXPECT_EQ(verb.expected, server.request());
        EXPECT_TRUE(outcome.response);
    }
}

// Under a failing status the server's body "not there" does not reach the callback; data carries
// the generated "Http Error #404" text.
TEST(HttpApiOutcome, ErrorStatusGoesToOnRejectWithStatusAndText) {
    ScriptedServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there");
    HttpApi api = shortTimeoutApi();
    const Outcome outcome = get(api, urlOf(server, "/missing"));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ(404, outcome.rejection->status);
    EXPECT_EQ("Http Error #404", outcome.rejection->data);
    EXPECT_FALSE(outcome.response);
}

// With onReject cleared, the failure is thrown as an Error. Unlike the callback path, the error
// also keeps the server's body in error.body.
TEST(HttpApiOutcome, ErrorStatusWithoutOnRejectIsThrownWithTheBody) {
    ScriptedServer server("HTTP/1.1 500 Oops\r\nContent-Length: 13\r\n\r\n{\"message\":1}");
    HttpApi api = shortTimeoutApi();
    Outcome outcome;
    RequestOptions options = optionsFor(urlOf(server, "/"), outcome);
    options.onReject = nullptr;
    try {
        api.get(options);
        FAIL() << "no error was thrown";
    } catch (const Error& error) {
        EXPECT_EQ(500, error.status);
        EXPECT_EQ("Http Error #500", error.message);
        EXPECT_EQ("{\"message\":1}", error.body) << "it may say why";
    }
    EXPECT_FALSE(outcome.response);
}

// Success spans 200 to 399 inclusive; 100, 199 and 400 go to onReject. Every reply carries a
// Location header, so following redirects would have shown up as a different body or outcome.
TEST(HttpApiOutcome, StatusesAroundTheSuccessRange) {
    struct StatusCase {
        int status;
        bool succeeds;
    };
    HttpApi api = shortTimeoutApi();
    for (const StatusCase c : {StatusCase{100, false}, StatusCase{199, false},
                               StatusCase{200, true}, StatusCase{204, true}, StatusCase{301, true},
                               StatusCase{399, true}, StatusCase{400, false}}) {
        SCOPED_TRACE(c.status);
        ScriptedServer server("HTTP/1.1 " + std::to_string(c.status) +
                              " X\r\nContent-Length: 4\r\nLocation: /elsewhere\r\n\r\nbody");
        const Outcome outcome = get(api, urlOf(server, "/"));
        const std::optional<ApiResponse>& reached =
            c.succeeds ? outcome.response : outcome.rejection;
        ASSERT_TRUE(reached);
        EXPECT_EQ(c.status, reached->status);
        // A redirection is not followed: it succeeds with its own body.
        const bool hasBody = c.status >= 200 && c.status != 204;
        EXPECT_EQ(c.succeeds ? (hasBody ? "body" : "") : "Http Error #" + std::to_string(c.status),
                  reached->data);
    }
}

// A Content-Length of 0 is a complete, empty body. It counts as a success, not a missing reply.
TEST(HttpApiOutcome, EmptyBodySucceedsWithEmptyData) {
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    HttpApi api = shortTimeoutApi();
    const Outcome outcome = get(api, urlOf(server, "/"));
    ASSERT_TRUE(outcome.response) << outcome.rejection->data;
    EXPECT_EQ(200, outcome.response->status);
    EXPECT_EQ("", outcome.response->data);
}

// onResponse is left empty. Invoking the empty std::function throws std::bad_function_call, and
// get lets it pass out.
TEST(HttpApiOutcome, MissingOnResponseIsAnInvalidCall) {
    ScriptedServer server(kOk);
    HttpApi api = shortTimeoutApi();
    RequestOptions options;
    options.url = urlOf(server, "/");
    EXPECT_THROW(api.get(options), std::bad_function_call);
}

// An exception thrown by onResponse leaves get unchanged. It is not turned into a rejection, so
// onReject runs zero times.
TEST(HttpApiOutcome, WhatACallbackThrowsPassesOut) {
    ScriptedServer server(kOk);
    HttpApi api = shortTimeoutApi();
    RequestOptions options;
    options.url = urlOf(server, "/");
    options.onResponse = [](ApiResponse&) { throw std::runtime_error("from the callback"); };
    int rejections = 0;
    options.onReject = [&](ApiResponse&) { ++rejections; };
    EXPECT_THROW(api.get(options), std::runtime_error);
    EXPECT_EQ(0, rejections);
}

// Failures before any status line: the text, and status 0, both ways they can reach the caller.
TEST(HttpApiFailure, FailuresBeforeAnyReply) {
    // 70 characters is longer than the 63-byte limit DNS sets on a single label.
    const std::string longLabel(70, 'a');
    // The expected text "Failed to connect" shows that a connection to this port is refused.
    const std::uint16_t refused = closedPort();
    struct FailureCase {
        std::string url;
        std::string text;
    };
    // "bad host" contains a space, so URL parsing rejects it before any resolution or connection
    // is attempted.
    const FailureCase cases[] = {
        {"http://bad host/", "Invalid URL"},
        {"http://127.0.0.1:" + std::to_string(refused) + "/",
         "Failed to connect on 127.0.0.1:" + std::to_string(refused)},
        // A label too long for DNS fails in the resolver itself, with no query sent.
        {"http://" + longLabel + ".invalid/", "Unknown host:" + longLabel + ".invalid"},
    };
    HttpApi api = shortTimeoutApi();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.url);
        const Outcome outcome = get(api, c.url);
        ASSERT_TRUE(outcome.rejection);
        EXPECT_EQ(0, outcome.rejection->status);
        EXPECT_EQ(c.text, outcome.rejection->data);
        // The second pass has no onReject. The same text and status 0 must now arrive as an Error
        // exception.
        RequestOptions options;
        options.url = c.url;
        options.onResponse = [](ApiResponse&) {};
        try {
            api.get(options);
            FAIL() << "no error was thrown";
        } catch (const Error& error) {
            EXPECT_EQ(0, error.status);
            EXPECT_EQ(c.text, error.message);
        }
    }
}

// The CR LF in the value would end the header line and begin a separate "Evil: yes" line. The
// client instead rejects the request with "Invalid header".
TEST(HttpApiFailure, HeaderThatWouldForgeALineSendsNothing) {
    ScriptedServer server(kOk);
    HttpApi api = shortTimeoutApi();
    Outcome outcome;
    RequestOptions options = optionsFor(urlOf(server, "/"), outcome);
    options.headers = {{{"X-A", {"1\r\nEvil: yes"}}}};
    api.get(options);
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Invalid header", outcome.rejection->data);
}

TEST(HttpApiFailure, ServerWhoseQueueIsFullTimesOutTheConnect) {
    // Port 0 lets the system pick a free port, and the listener is reused at silent.port(). The
    // connection never completes, so the 300 ms time-out ends the attempt, and the text names the
    // host and port tried.
    const testing::SilentListener silent("127.0.0.1", 0);
    HttpApi api = shortTimeoutApi(300ms);
    const Outcome outcome = get(api, "http://127.0.0.1:" + std::to_string(silent.port()) + "/");
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out connecting on 127.0.0.1:" + std::to_string(silent.port()),
              outcome.rejection->data);
}

// The silent resolver never replies. The 500 ms time-out bounds resolution as well, and the
// failure reads as an unknown host whose text drops the port 8080.
TEST(HttpApiResolution, ResolverThatNeverAnswersFailsWithinTheTimeOut) {
    const auto resolver = testing::ScriptedResolver::silent();
    HttpApi api = shortTimeoutApi(500ms, resolver.nameServers());
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = get(api, "http://service.karvel.test:8080/api/status");
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ(0, outcome.rejection->status);
    EXPECT_EQ("Unknown host:service.karvel.test", outcome.rejection->data);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// A written-out address needs no name server: here the only one never answers.
TEST(HttpApiResolution, WrittenOutAddressIsUsedWithoutAskingTheNameServers) {
    ScriptedServer server(kOk);
    const auto resolver = testing::ScriptedResolver::silent();
    HttpApi api = shortTimeoutApi(1s, resolver.nameServers());
    const Outcome outcome = get(api, urlOf(server, "/"));
    ASSERT_TRUE(outcome.response) << outcome.rejection->data;
    EXPECT_EQ("ok", outcome.response->data);
}

TEST(HttpApiResolution, NameWithoutAddressesIsUnknown) {
    // An answer that lists no addresses fails with the same "Unknown host:" text as no answer at
    // all.
    const auto resolver = testing::ScriptedResolver::answering({});
    HttpApi api = shortTimeoutApi(2s, resolver.nameServers());
    const Outcome outcome = get(api, "http://service.karvel.test/");
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Unknown host:service.karvel.test", outcome.rejection->data);
}

// The first address drops the connection request; the second still gets its share of the time.
TEST(HttpApiResolution, AddressThatNeverAnswersLeavesTimeForTheNext) {
    ScriptedServer server(kOk);
    const testing::SilentListener silent("127.0.0.2", server.port());
    const auto resolver = testing::ScriptedResolver::answering({"127.0.0.2", "127.0.0.1"});

    // The premise: the silent address is the one tried first.
    const std::vector<Address> addresses = resolve(
        "service.karvel.test", server.port(), resolver.nameServers(), Deadline(2s, "resolving"));
    // Calling resolve directly with its own 2 s Deadline confirms the order of the addresses. It
    // shows that the client tries addresses in the order the resolver gives them.
    ASSERT_EQ(2u, addresses.size());
    const auto& first = reinterpret_cast<const sockaddr_in&>(addresses[0].storage);
    EXPECT_EQ(htonl(0x7f000002), first.sin_addr.s_addr);

    // With a 1 s time-out, the silent first address must not use up the whole budget, or the
    // second address would never connect. The Host header keeps the name from the URL, not the
    // address that answered.
    HttpApi api = shortTimeoutApi(1s, resolver.nameServers());
    const Outcome outcome =
        get(api, "http://service.karvel.test:" + std::to_string(server.port()) + "/api/status");
    ASSERT_TRUE(outcome.response) << outcome.rejection->data;
    EXPECT_EQ("ok", outcome.response->data);
    EXPECT_EQ("GET /api/status HTTP/1.1\r\nHost: service.karvel.test\r\nConnection: close\r\n\r\n",
              server.request());
}

// Both addresses hold the connection without completing it. The failure names the host and port as
// written in the URL, not either address, and it still ends within the ceiling.
TEST(HttpApiResolution, EveryAddressSilentTimesOutTheConnect) {
    const testing::SilentListener first("127.0.0.2", 0);
    const testing::SilentListener second("127.0.0.3", first.port());
    const auto resolver = testing::ScriptedResolver::answering({"127.0.0.2", "127.0.0.3"});
    HttpApi api = shortTimeoutApi(500ms, resolver.nameServers());
    const std::string place = "service.karvel.test:" + std::to_string(first.port());
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = get(api, "http://" + place + "/");
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out connecting on " + place, outcome.rejection->data);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HttpApiFailure, ServerThatNeverReadsTimesOutTheSend) {
    // Far more than the socket buffers of both ends hold.
    ScriptedServer server("", Delivery{.holdOpen = 1s, .answerAtOnce = true});
    HttpApi api = shortTimeoutApi(300ms);
    Outcome outcome;
    RequestOptions options = optionsFor(urlOf(server, "/"), outcome);
    // 32 << 20 is 32 MiB. Once the socket buffers fill, further writes block until the 300 ms
    // time-out stops the send.
    options.data = std::string(std::size_t{32} << 20, 'x');
    api.post(options);
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out sending the request", outcome.rejection->data);
}

TEST(HttpApiFailure, ServerThatNeverAnswersTimesOut) {
    // The server accepts the connection and stays silent for 5 s. The 300 ms time-out ends the
    // wait well before that.
    ScriptedServer server("", Delivery{.holdOpen = 5s});
    HttpApi api = shortTimeoutApi(300ms);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = get(api, urlOf(server, "/"));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out receiving the reply", outcome.rejection->data);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HttpApiFailure, ARequestsOwnTimeLimitCutsTheWholeExchangeShort) {
    ScriptedServer server("", Delivery{.holdOpen = 5s});
    HttpApi api = shortTimeoutApi(4s);
    Outcome outcome;
    RequestOptions options = optionsFor(urlOf(server, "/"), outcome);
    // The per-request timeLimit of 300 ms replaces the client's 4 s time-out for this exchange.
    options.timeLimit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    api.get(options);
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out receiving the reply", outcome.rejection->data);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "far less than a step's 4 s";
}

// At one byte per 100 ms, the 17-byte status line alone takes about 1.7 s, well past the 500 ms
// deadline. The deadline covers the whole reply, not each read, and no status line is complete, so
// the status stays 0.
TEST(HttpApiFailure, DrippingServerCannotStretchTheReplyPastTheDeadline) {
    // Each byte comes well within the time-out; the whole reply never does.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'),
                          Delivery{.pieceSize = 1, .pause = 100ms, .holdOpen = 0ms});
    HttpApi api = shortTimeoutApi(500ms);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = get(api, urlOf(server, "/"));
    ASSERT_TRUE(outcome.rejection);
    EXPECT_EQ("Timed out receiving the reply", outcome.rejection->data);
    EXPECT_EQ(0, outcome.rejection->status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Replies from the wire, each written whole and a byte at a time.
struct WireCase {
    // Used as the gtest name suffix of each instantiated case.
    const char* name;
    std::string reply;
    std::optional<int> status;  // reached onReject with this status, or onResponse when absent
    std::string data;
};

class HttpApiWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(HttpApiWireTest, SameOutcomeWholeOrByteByByte) {
    const WireCase& c = GetParam();
    HttpApi api = shortTimeoutApi(2s);
    // npos sends the reply in one write; 1 sends it a byte at a time with no pause. Both must give
    // the same outcome.
    for (const std::size_t piece : {std::string::npos, std::size_t{1}}) {
        SCOPED_TRACE(piece);
        ScriptedServer server(c.reply, Delivery{.pieceSize = piece, .pause = 0ms, .holdOpen = 0ms});
        const Outcome outcome = get(api, urlOf(server, "/"));
        if (c.status) {
            ASSERT_TRUE(outcome.rejection);
            EXPECT_EQ(*c.status, outcome.rejection->status);
            EXPECT_EQ(c.data, outcome.rejection->data);
        } else {
            ASSERT_TRUE(outcome.response);
            EXPECT_EQ(c.data, outcome.response->data);
        }
    }
}

// TwoLengths fails while the headers are parsed, so no status is known and it reports 0. BadChunk
// and TruncatedBody fail after the headers were accepted, so they keep 200. A 100 reply is taken
// as final with no body and is rejected as an error status.
INSTANTIATE_TEST_SUITE_P(
    Wire, HttpApiWireTest,
    ::testing::Values(
        WireCase{"Chunked",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
                 std::nullopt, "abc"},
        WireCase{"ReadToClose", "HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", std::nullopt, "{\"a\":1}"},
        WireCase{"GarbageStatus", "I am not HTTP\r\n\r\n", 0, "Response status error"},
        WireCase{"Informational", "HTTP/1.1 100 Continue\r\n\r\n", 100, "Http Error #100"},
        WireCase{"BadChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", 200,
                 "Invalid chunk"},
        // Headers were read, so the status is known; the truncated body still fails.
        WireCase{"TruncatedBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 200,
                 "Connection closed before the end of the reply"},
        WireCase{"TwoLengths",
                 "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 0,
                 "Invalid content-length"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvel::browser::api
