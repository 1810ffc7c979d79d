// Session resumption across instances: tickets sealed with keys read from a shared file, the
// file re-read on SIGHUP.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "OpensslCommands.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

void writeKeyFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

class TicketKeysTest : public ::testing::Test {
protected:
    // An instance with a database of its own, sealing tickets with the keys of `keyFile`.
    std::unique_ptr<ServiceProcess> startInstance(const std::string& name,
                                                  const std::filesystem::path& keyFile) {
        const std::filesystem::path home = dir_.path() / name;
        std::filesystem::create_directories(home);
        return std::make_unique<ServiceProcess>(
            home, std::vector<std::string>{"--tls-ticket-keys", keyFile.string()});
    }
    std::string sessionFile(const std::string& name) const {
        return (dir_.path() / ("session-" + name)).string();
    }

    TempDir dir_;
    const std::string keyA = newTicketKeyLine();
    const std::string keyB = newTicketKeyLine();
};

TEST_F(TicketKeysTest, InstancesResumeSessionsSealedWithTheirKeysInBothVersions) {
    const std::filesystem::path sharedKeys = dir_.path() / "shared.keys";
    const std::filesystem::path otherKeys = dir_.path() / "other.keys";
    writeKeyFile(sharedKeys, {keyA});
    writeKeyFile(otherKeys, {keyB});
    const auto first = startInstance("first", sharedKeys);
    const auto sharing = startInstance("sharing", sharedKeys);
    const auto stranger = startInstance("stranger", otherKeys);

    for (const std::string version : {"-tls1_2", "-tls1_3"}) {
        const std::string session = sessionFile(version);
        const OpensslReply full = opensslRequest(first->port(), version + " -sess_out " + session);
        ASSERT_TRUE(isNewSession(full.summary)) << version << ": " << full.summary;
        struct Case {
            const char* instance;
            unsigned short port;
            bool resumes;
        };
        const Case cases[] = {
            {"the same", first->port(), true},
            {"one sharing the key file", sharing->port(), true},
            {"one with other keys", stranger->port(), false},
        };
        for (const Case& c : cases) {
            const OpensslReply again = opensslRequest(c.port, version + " -sess_in " + session);
            EXPECT_EQ(isResumedSession(again.summary), c.resumes)
                << version << ", " << c.instance << ": " << again.summary;
            EXPECT_TRUE(c.resumes || isNewSession(again.summary)) << again.summary;
            EXPECT_EQ(again.status, 200) << version << ", " << c.instance;
        }
    }
    // What operators read to see how many clients resume: one full handshake and one resumed
    // in each version.
    first->signal(SIGHUP);
    EXPECT_TRUE(first->waitForLog("TLS handshakes since start: 2 full, 2 resumed")) << first->log();
}

// The rotation the manual gives: a new key spread as a second line, then promoted to the first,
// then the old one dropped; a file that does not read leaves the keys in use.
TEST_F(TicketKeysTest, SighupTakesTheRotatedFileAndKeepsTheKeysWhenItIsBroken) {
    const std::filesystem::path keys = dir_.path() / "rotating.keys";
    const std::filesystem::path newKeys = dir_.path() / "new.keys";
    writeKeyFile(keys, {keyA});
    writeKeyFile(newKeys, {keyB});
    const auto instance = startInstance("rotating", keys);
    const auto newer = startInstance("newer", newKeys);
    const std::string underA = sessionFile("A");
    const std::string underB = sessionFile("B");
    ASSERT_EQ(opensslRequest(instance->port(), "-tls1_3 -sess_out " + underA).status, 200);
    ASSERT_EQ(opensslRequest(newer->port(), "-tls1_3 -sess_out " + underB).status, 200);
    const auto resumes = [&](const std::string& session) {
        return isResumedSession(
            opensslRequest(instance->port(), "-tls1_3 -sess_in " + session).summary);
    };
    EXPECT_FALSE(resumes(underB));

    struct Step {
        const char* what;
        std::vector<std::string> lines;
        const char* logged;
        bool resumesA;
        bool resumesB;
    };
    const Step steps[] = {
        {"new key second", {keyA, keyB}, "reloaded the session ticket keys", true, true},
        {"new key promoted", {keyB, keyA}, "reloaded the session ticket keys", true, true},
        {"a truncated file", {keyB.substr(0, 50)}, "refused the session ticket keys", true, true},
        {"old key dropped", {keyB}, "reloaded the session ticket keys", false, true},
    };
    int reloads = 0;
    int refusals = 0;
    for (const Step& step : steps) {
        writeKeyFile(keys, step.lines);
        instance->signal(SIGHUP);
        const bool refused = std::string(step.logged).find("refused") == 0;
        ASSERT_TRUE(instance->waitForLog(step.logged, refused ? ++refusals : ++reloads))
            << step.what << "\n"
            << instance->log();
        EXPECT_EQ(resumes(underA), step.resumesA) << step.what;
        EXPECT_EQ(resumes(underB), step.resumesB) << step.what;
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
