#include <gtest/gtest.h>

#include "ServiceOptions.h"

namespace karvel::service::server {
namespace {

using Action = CommandLine::Action;

// Port 0 is accepted here, while 65536 is rejected below, so the upper bound of a port is what is
// checked.
TEST(ServiceOptionsTest, ReadsEveryOption) {
    const CommandLine line =
        parseCommandLine({"--bind", "0.0.0.0", "--port", "0", "--db", "g.db", "--tls-cert", "c.pem",
                          "--tls-key", "k.pem", "--purge-after-days", "3", "--threads", "2",
                          "--max-connections", "9", "--timeout", "4"});
    // On failure the parser's own error text is printed, which names the offending argument.
    ASSERT_EQ(line.action, Action::serve) << line.error;
    const ServiceOptions& o = line.options;
    EXPECT_EQ(o.http.bindAddress, "0.0.0.0");
    EXPECT_EQ(o.http.port, 0);
    EXPECT_EQ(o.databaseFile, "g.db");
    EXPECT_EQ(o.http.tlsCertFile, "c.pem");
    EXPECT_EQ(o.http.tlsKeyFile, "k.pem");
    EXPECT_EQ(o.purgeAfterDays, 3);
    EXPECT_EQ(o.http.threads, 2U);
    EXPECT_EQ(o.http.maxConnections, 9U);
    EXPECT_EQ(o.http.timeout, std::chrono::seconds(4));
}

// An empty tlsCertFile is how the options express plain HTTP without TLS.
TEST(ServiceOptionsTest, DefaultsServePlainHttpOnLoopbackAndPurgeAfterAWeek) {
    const CommandLine line = parseCommandLine({});
    ASSERT_EQ(line.action, Action::serve);
    EXPECT_EQ(line.options.http.bindAddress, "127.0.0.1");
    EXPECT_TRUE(line.options.http.tlsCertFile.empty());
    EXPECT_EQ(line.options.purgeAfterDays, 7);
}

// --help and --version win even after other valid options. A certificate without a key is refused,
// and empty values are refused rather than read as absent. Unknown options and bare positional
// words are also refused.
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
        {{"--purge-after-days", "-1"}, Action::invalid},
        {{"--tls-cert", "c.pem"}, Action::invalid},
        // An empty value (an unset setting of the systemd unit) is no file, not "no TLS".
        {{"--tls-cert", "", "--tls-key", ""}, Action::invalid},
        {{"--bind", ""}, Action::invalid},
        {{"--frobnicate", "1"}, Action::invalid},
        {{"stray"}, Action::invalid},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        // front() is safe here because every case in the table has at least one argument.
        EXPECT_EQ(line.action, c.action) << c.arguments.front();
        // The two must agree: an error text exists exactly when the action is invalid, and never
        // otherwise.
        EXPECT_EQ(line.action == Action::invalid, !line.error.empty()) << c.arguments.front();
    }
}

}  // namespace
}  // namespace karvel::service::server
