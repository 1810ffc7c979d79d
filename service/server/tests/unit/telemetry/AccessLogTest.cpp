#include <gtest/gtest.h>

#include <regex>

#include "AccessLog.h"

namespace karvel::service::server {
namespace {

AccessRecord record(std::string method, std::string target, int status, std::string cause = {}) {
    return AccessRecord{"127.0.0.1:5000",
                        std::move(method),
                        std::move(target),
                        "-",
                        status,
                        15,
                        std::chrono::microseconds(42),
                        std::move(cause)};
}

TEST(AccessLogTest, LinesHoldTheRequestWithEveryUnsafeByteEscapedAndNoSecret) {
    const std::string player(32, 'a');
    struct Case {
        AccessRecord record;
        const char* expected;  // after the time stamp
    };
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
         R"(127.0.0.1:5000 "GET /api/game/g/pass/-" 200 15 42us)"},
        {record("GET", "/api/game/g/leave/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/g/leave/-" 200 15 42us)"},
        {record("GET", "/api/game/g/hint/" + player, 200),
         R"(127.0.0.1:5000 "GET /api/game/g/hint/-" 200 15 42us)"},
        {record("POST", "/api/create", 500, "database is locked\n"),
         R"(127.0.0.1:5000 "POST /api/create" 500 15 42us cause="database is locked\x0a")"},
        {record("POST", "/api/create", 500, "no row for " + player),
         R"(127.0.0.1:5000 "POST /api/create" 500 15 42us cause="no row for -")"},
    };
    const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
    for (const Case& c : cases) {
        const std::string line = formatAccessLine(c.record);
        ASSERT_TRUE(std::regex_search(line, stamp)) << line;
        EXPECT_EQ(line.substr(21), std::string(c.expected) + "\n");
    }
}

}  // namespace
}  // namespace karvel::service::server
