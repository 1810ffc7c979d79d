/*
 * parseCommandLine turns the argument list into a CommandLine whose action says whether to serve,
 * print help or version, solve, or refuse, with the options filled in for serving and an error
 * text when refused. The tests check that each option lands in its field with its unit converted,
 * that defaults give plain HTTP on loopback with expiry set per game state, and that help and
 * version win over other arguments while malformed, out-of-range or half-given settings are
 * refused.
 */
#include <gtest/gtest.h>

#include "ServiceOptions.h"

namespace karvel::service::server {
namespace {

using Action = CommandLine::Action;

TEST(ServiceOptionsTest, ReadsEveryOption) {
    const CommandLine line = parseCommandLine({"--bind",
                                               "0.0.0.0",
                                               "--port",
                                               "0",
                                               "--db",
                                               "g.db",
                                               "--tls-cert",
                                               "c.pem",
                                               "--tls-key",
                                               "k.pem",
                                               "--tls-ticket-keys",
                                               "t.keys",
                                               "--tls-session-lifetime",
                                               "600",
                                               "--purge-after-days",
                                               "3",
                                               "--threads",
                                               "2",
                                               "--unjoined-expiry-minutes",
                                               "5",
                                               "--ended-expiry-hours",
                                               "2",
                                               "--db-connections",
                                               "6",
                                               "--max-connections",
                                               "9",
                                               "--timeout",
                                               "4",
                                               "--workers",
                                               "3",
                                               "--queue",
                                               "5",
                                               "--max-connections-per-address",
                                               "7",
                                               "--handshake-timeout",
                                               "1",
                                               "--header-timeout",
                                               "2",
                                               "--idle-timeout",
                                               "6",
                                               "--create-rate",
                                               "30",
                                               "--create-burst",
                                               "8",
                                               "--request-rate",
                                               "5",
                                               "--request-burst",
                                               "9",
                                               "--poll-rate",
                                               "400",
                                               "--poll-burst",
                                               "500",
                                               "--ipv6-site-factor",
                                               "4",
                                               "--proxy-from",
                                               "10.0.0.5/32,fd00::/64",
                                               "--metrics",
                                               "9100",
                                               "--abandon-seconds",
                                               "20"});
    ASSERT_EQ(line.action, Action::serve) << line.error;
    const ServiceOptions& o = line.options;
    EXPECT_EQ(o.http.bindAddress, "0.0.0.0");
    // Port 0 is accepted.
    EXPECT_EQ(o.http.port, 0);
    EXPECT_EQ(o.database, "g.db");
    EXPECT_EQ(o.databaseConnections, 6U);
    EXPECT_EQ(o.http.tlsCertFile, "c.pem");
    EXPECT_EQ(o.http.tlsKeyFile, "k.pem");
    EXPECT_EQ(o.http.tlsTicketKeyFile, "t.keys");
    EXPECT_EQ(o.http.tlsSessionLifetime, std::chrono::seconds(600));
    // --purge-after-days sets the in-play expiry: 3 days become 72 hours.
    EXPECT_EQ(o.expiry.inPlay, std::chrono::hours(72));
    // The unjoined expiry is given in minutes and the ended one in hours.
    EXPECT_EQ(o.expiry.unjoined, std::chrono::minutes(5));
    EXPECT_EQ(o.expiry.ended, std::chrono::hours(2));
    EXPECT_EQ(o.http.threads, 2U);
    EXPECT_EQ(o.http.maxConnections, 9U);
    EXPECT_EQ(o.http.timeout, std::chrono::seconds(4));
    EXPECT_EQ(o.http.workers, 3U);
    EXPECT_EQ(o.http.queueLimit, 5U);
    EXPECT_EQ(o.http.maxConnectionsPerAddress, 7U);
    EXPECT_EQ(o.http.handshakeTimeout, std::chrono::seconds(1));
    EXPECT_EQ(o.http.headerTimeout, std::chrono::seconds(2));
    EXPECT_EQ(o.http.idleTimeout, std::chrono::seconds(6));
    // The create rate is read per minute, while request and poll rates are read per second and
    // multiplied by 60: 5 becomes 300, 400 becomes 24000.
    EXPECT_EQ(o.http.allowances.costly.perMinute, 30);
    EXPECT_EQ(o.http.allowances.costly.burst, 8);
    EXPECT_EQ(o.http.allowances.requests.perMinute, 300);
    EXPECT_EQ(o.http.allowances.requests.burst, 9);
    EXPECT_EQ(o.http.allowances.polls.perMinute, 400 * 60);
    EXPECT_EQ(o.http.allowances.polls.burst, 500);
    EXPECT_EQ(o.http.allowances.ipv6SiteFactor, 4);
    EXPECT_TRUE(o.http.proxyFrom.contains(*IpAddress::parse("10.0.0.5")));
    EXPECT_TRUE(o.http.proxyFrom.contains(*IpAddress::parse("fd00::7")));
    EXPECT_FALSE(o.http.proxyFrom.contains(*IpAddress::parse("10.0.0.6")));
    EXPECT_EQ(o.metricsAddress, "127.0.0.1:9100");
    // Abandon time 20 s gives a report time of 15 s, while 5 s gives 5 s; 0 is refused.
    EXPECT_EQ(o.presence.abandonAfter, 20);
    EXPECT_EQ(o.presence.reportAfter(), 15);
    EXPECT_EQ(parseCommandLine({"--abandon-seconds", "5"}).options.presence.reportAfter(), 5);
    EXPECT_EQ(parseCommandLine({"--abandon-seconds", "0"}).action, Action::invalid);
    EXPECT_EQ(parseCommandLine({"--metrics", "0.0.0.0:9100"}).options.metricsAddress,
              "0.0.0.0:9100");
}

TEST(ServiceOptionsTest, DefaultsServePlainHttpOnLoopbackAndExpireByState) {
    const CommandLine line = parseCommandLine({});
    ASSERT_EQ(line.action, Action::serve);
    EXPECT_EQ(line.options.http.bindAddress, "127.0.0.1");
    // No certificate means plain HTTP.
    EXPECT_TRUE(line.options.http.tlsCertFile.empty());
    // By default in-play games expire after 7 days, unjoined ones after 1 hour, ended ones after
    // 24 hours, and the abandon time is 60 s.
    EXPECT_EQ(line.options.expiry.inPlay, std::chrono::hours(24 * 7));
    EXPECT_EQ(line.options.expiry.unjoined, std::chrono::hours(1));
    EXPECT_EQ(line.options.expiry.ended, std::chrono::hours(24));
    EXPECT_EQ(line.options.presence.abandonAfter, 60);
}

TEST(ServiceOptionsTest, SortsOutHelpSolveAndMistakes) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
    };
    const Case cases[] = {
        {{"--help"}, Action::help},
        {{"--port", "1", "--help"}, Action::help},
        {{"--version"}, Action::version},
        {{"--port", "1", "--version"}, Action::version},
        {{"--solve"}, Action::solve},
        {{"--port"}, Action::invalid},
        {{"--port", "65536"}, Action::invalid},
        {{"--port", "80x"}, Action::invalid},
        {{"--threads", "0"}, Action::invalid},
        {{"--workers", "0"}, Action::invalid},
        {{"--create-rate", "0"}, Action::invalid},
        {{"--request-rate", "0"}, Action::invalid},
        {{"--proxy-from", "10.0.0.5/33"}, Action::invalid},
        {{"--proxy-from", "10.0.0.5,"}, Action::invalid},
        {{"--idle-timeout", "1.5"}, Action::invalid},
        {{"--metrics", "localhost:"}, Action::invalid},
        {{"--metrics", ":9100"}, Action::invalid},
        {{"--metrics", "70000"}, Action::invalid},
        {{"--purge-after-days", "-1"}, Action::invalid},
        {{"--unjoined-expiry-minutes", "0"}, Action::invalid},
        {{"--ended-expiry-hours", "8761"}, Action::invalid},
        {{"--db-connections", "0"}, Action::invalid},
        {{"--tls-cert", "c.pem"}, Action::invalid},
        {{"--tls-ticket-keys", "keys"}, Action::invalid},  // without TLS
        // Longer than a process's own ticket key opens tickets.
        {{"--tls-session-lifetime", "3601"}, Action::invalid},
        {{"--tls-session-lifetime", "0"}, Action::invalid},
        // An empty value (an unset setting of the systemd unit) is no file, not "no TLS".
        {{"--tls-cert", "", "--tls-key", ""}, Action::invalid},
        {{"--bind", ""}, Action::invalid},
        {{"--frobnicate", "1"}, Action::invalid},
        {{"stray"}, Action::invalid},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        // Every case has at least one argument, so front() names it in the failure message.
        EXPECT_EQ(line.action, c.action) << c.arguments.front();
        // For every case, an error text is present exactly when the action is invalid.
        EXPECT_EQ(line.action == Action::invalid, !line.error.empty()) << c.arguments.front();
    }
}

}  // namespace
}  // namespace karvel::service::server
