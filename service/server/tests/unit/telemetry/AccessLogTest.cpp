/*
 * Tests formatAccessLine, which turns an AccessRecord into one access-log line. The line holds a
 * UTC time stamp, the peer, the quoted method and target, the status, the byte count, the duration
 * in microseconds and an optional quoted cause. Quotes, backslashes, control bytes and bytes
 * outside plain ASCII become \xNN escapes. Game ids, player ids and join codes are replaced by
 * "-": by their place in a known route, or by their shape anywhere else, including inside the
 * cause. Percent-escapes are decoded over several rounds before masking. A refused PROXY header
 * prints "closed" where the status would stand.
 */
#include <gtest/gtest.h>

#include <regex>

#include "AccessLog.h"

namespace karvel::service::server {
namespace {

// Fills every field but the method, target, status and cause with fixed values, so each expected
// line ends in "15 42us". The endpoint is "-" and the record is not shed.
AccessRecord record(std::string method, std::string target, int status, std::string cause = {}) {
    return AccessRecord{"127.0.0.1:5000",
                        std::move(method),
                        std::move(target),
                        "-",
                        status,
                        15,
                        std::chrono::microseconds(42),
                        std::move(cause),
                        "127.0.0.1",
                        false};
}

TEST(AccessLogTest, LinesHoldTheRequestWithEveryUnsafeByteEscapedAndNoSecret) {
    // A 32-character player id, masked wherever it appears.
    const std::string player(32, 'a');
    // A game id in the dashed hex form. One row below writes it in upper case and expects the same
    // masking.
    const std::string game = "0f3c2a9e-5b1d-4c7a-9e2f-6d8b1a3c5e7f";
    struct Case {
        AccessRecord record;
        const char* expected;  // after the time stamp
    };
    // The rows cover escaping (a raw 0x9b, a two-byte sequence, DEL, quote, backslash, CR, LF,
    // tab). They also cover masking by route place (game, pass, leave, hint, presence, claim,
    // watch, code) and by shape in the cause.
    const Case cases[] = {
        {record("GET", "/api/status", 200), R"(127.0.0.1:5000 "GET /api/status" 200 15 42us)"},
        {record("GET",
                "/api/\x9b"
                "31m\xc2\x85\x7f",
                404),
         R"(127.0.0.1:5000 "GET /api/\x9b31m\xc2\x85\x7f" 404 15 42us)"},
        {record("GET", "/a\"b\\c\r\n\t", 404),
         R"(127.0.0.1:5000 "GET /a\x22b\x5cc\x0d\x0a\x09" 404 15 42us)"},
        {record("GET", "/api/game/g/pass/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/-/pass/-" 200 15 42us)"},
        {record("GET", "/api/game/" + game, 200),
         R"(127.0.0.1:5000 "GET /api/game/-" 200 15 42us)"},
        {record("GET", "/api/game/0F3C2A9E-5B1D-4C7A-9E2F-6D8B1A3C5E7F/join?x=1", 404),
         R"(127.0.0.1:5000 "GET /api/game/-/join?x=1" 404 15 42us)"},
        {record("GET", "/api/game/" + game + "/leave/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/-/leave/-" 200 15 42us)"},
        {record("GET", "/api/game/" + game + "/pass/not-a-secret", 403),
         R"(127.0.0.1:5000 "GET /api/game/-/pass/-" 403 15 42us)"},
        // In the places of ids, whatever stands there goes; elsewhere shorter runs of digits are
        // no ids, and stay.
        {record("GET", "/api/game/deadbeef-12/cafe", 404),
         R"(127.0.0.1:5000 "GET /api/game/-/-" 404 15 42us)"},
        {record("GET", "/api/deadbeef-12/cafe?x=12", 404),
         R"(127.0.0.1:5000 "GET /api/deadbeef-12/cafe?x=12" 404 15 42us)"},
        {record("POST", "/api/create", 500, "duplicate key id=" + game + "."),
         R"(127.0.0.1:5000 "POST /api/create" 500 15 42us cause="duplicate key id=-.")"},
        {record("GET", "/api/game/g/leave/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/-/leave/-" 200 15 42us)"},
        {record("GET", "/api/game/g/hint/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/-/hint/-" 200 15 42us)"},
        {record("GET", "/watch/K7QX-M2PD", 200), R"(127.0.0.1:5000 "GET /watch/-" 200 15 42us)"},
        {record("GET", "/watch/" + game, 404), R"(127.0.0.1:5000 "GET /watch/-" 404 15 42us)"},
        {record("GET", "/api/game/" + game + "/presence/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/-/presence/-" 200 15 42us)"},
        {record("GET", "/api/game/" + game + "/claim/" + player, 409),
         R"(127.0.0.1:5000 "GET /api/game/-/claim/-" 409 15 42us)"},
        // A join code lets anyone join the game: as secret as its id.
        {record("GET", "/api/code/K7QX-M2PD", 200),
         R"(127.0.0.1:5000 "GET /api/code/-" 200 15 42us)"},
        {record("POST", "/api/create", 500, "database is locked\n"),
         R"(127.0.0.1:5000 "POST /api/create" 500 15 42us cause="database is locked\x0a")"},
        {record("POST", "/api/create", 500, "no row for " + player),
         R"(127.0.0.1:5000 "POST /api/create" 500 15 42us cause="no row for -")"},
    };
    // The second given, in UTC.
    for (const Case& c : cases) {
        // A fixed second makes the time stamp known, so the whole line, including its final
        // newline, can be compared exactly.
        EXPECT_EQ(formatAccessLine(c.record, 1767322800),
                  "2026-01-02T03:00:00Z " + std::string(c.expected) + "\n");
    }
}

// However an id is spelt, escaped once or more, in its place or out of it, it is not logged.
TEST(AccessLogTest, PercentEncodedIdsAreMaskedToo) {
    const std::string game = "0f3c2a9e-5b1d-4c7a-9e2f-6d8b1a3c5e7f";
    // The same game id with its dashes percent-escaped, once in lower case and once in upper case.
    const std::string dashes = "0f3c2a9e%2d5b1d%2D4c7a%2d9e2f%2d6d8b1a3c5e7f";
    const std::string player = "0123456789abcdef0123456789abcdef";
    // The player id with its first sixteen characters written as percent escapes and the rest left
    // plain.
    const std::string hexPlayer =
        "%30%31%32%33%34%35%36%37%38%39%61%62%63%64%65%66" + std::string("0123456789abcdef");
    struct Case {
        std::string target;
        const char* expected;
    };
    // Beyond single escapes, the rows cover double escaping ("%252d" decodes in two rounds) and
    // escaped route words. They also cover an escaped slash, after which the rest of the segment
    // is masked with the id. A query value that decodes to a short digit run stays. A value still
    // escaped after the last round is masked whole.
    const Case cases[] = {
        {"/api/game/" + dashes, "/api/game/-"},
        {"/api/game/" + dashes + "/join", "/api/game/-/join"},
        {"/api/%67ame/" + dashes, "/api/game/-"},
        {"/api/game/" + game + "/%70ass/" + hexPlayer, "/api/game/-/pass/-"},
        {"/api/game/g/hint/" + hexPlayer + "/x", "/api/game/-/hint/-/-"},
        {"/api/game/0f3c2a9e%252d5b1d%252d4c7a%252d9e2f%252d6d8b1a3c5e7f", "/api/game/-"},
        {"/api/game/" + game + "%2fjoin", "/api/game/-"},
        {"/api/game/" + dashes + "/%70resence/" + hexPlayer, "/api/game/-/presence/-"},
        // A join code or a watch link, however its route word is spelt.
        {"/api/%63ode/K7QX%2dM2PD", "/api/code/-"},
        {"/%77atch/k7qxm2pd/x", "/watch/-/-"},
        // Out of the ids' places, the shape of an id after decoding gives it away.
        {"/other/" + dashes + "/x", "/other/-/x"},
        {"/other/" + hexPlayer, "/other/-"},
        {"/api/status?game=" + dashes + "&p=%2530", "/api/status?game=-&p=0"},
        // Escaped beyond the rounds of decoding: masked whole.
        {"/other/%2525252530", "/other/-"},
    };
    for (const Case& c : cases) {
        // The time is 0 because only the text after the stamp is checked, found as a substring
        // from the quoted request onward.
        const std::string line = formatAccessLine(record("GET", c.target, 404), 0);
        EXPECT_NE(line.find(std::string(" \"GET ") + c.expected + "\" 404 "), std::string::npos)
            << c.target << " gave " << line;
    }
}

TEST(AccessLogTest, ARefusedProxyHeaderIsLoggedAsAClosedConnectionWithItsReason) {
    AccessRecord refused = record("-", "-", 0, "not a PROXY header");
    // This endpoint marks a connection refused before any request was read. With status 0 the line
    // shows "closed", and the cause gives the reason.
    refused.endpoint = kProxyHeaderEndpoint;
    // substr(21) skips the 20-character stamp and the space after it.
    EXPECT_EQ(formatAccessLine(refused, 0).substr(21),
              "127.0.0.1:5000 \"- -\" closed 15 42us cause=\"not a PROXY header\"\n");
}

}  // namespace
}  // namespace karvel::service::server
