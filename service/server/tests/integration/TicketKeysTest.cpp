// Session resumption across instances: tickets sealed with keys read from a shared file, the
// file re-read on SIGHUP.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OpensslCommands.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

void writeKeyFile(const std::filesystem::path& file, const std::vector<std::string>& lines,
                  std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write) {
    {
        std::ofstream out(file, std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
    }
    std::filesystem::permissions(file, mode);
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

    // Whether a session begun now is sealed with B, the new key: only an instance holding B
    // alone opens it.
    int freshSessions = 0;
    const auto sealsWithB = [&] {
        const std::string fresh = sessionFile("fresh" + std::to_string(++freshSessions));
        EXPECT_EQ(opensslRequest(instance->port(), "-tls1_3 -sess_out " + fresh).status, 200);
        return isResumedSession(opensslRequest(newer->port(), "-tls1_3 -sess_in " + fresh).summary);
    };

    struct Step {
        const char* what;
        std::vector<std::string> lines;
        const char* logged;
        bool resumesA;
        bool resumesB;
        bool sealsWithB;
    };
    const Step steps[] = {
        {"new key second", {keyA, keyB}, "reloaded the session ticket keys", true, true, false},
        {"new key promoted", {keyB, keyA}, "reloaded the session ticket keys", true, true, true},
        {"a truncated file",
         {keyB.substr(0, 50)},
         "refused the session ticket keys",
         true,
         true,
         true},
        {"old key dropped", {keyB}, "reloaded the session ticket keys", false, true, true},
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
        EXPECT_EQ(sealsWithB(), step.sealsWithB) << step.what;
    }
}

// The packaged rotation tool, on a live instance: each step leaves a file the instance takes
// (its owner and mode kept), and sessions resume across every step but the dropping of their key.
TEST_F(TicketKeysTest, TheRotationToolTakesTheStepsAndRotatesKeepingThePreviousKey) {
    const std::filesystem::path keys = dir_.path() / "tool.keys";
    writeKeyFile(keys, {keyA});
    const auto instance = startInstance("tool", keys);
    int reloads = 0;
    const auto step = [&](const std::string& arguments) {
        const std::string printed =
            runShell(std::string(KARVEL_TICKET_KEYS_TOOL) + " " + arguments + " 2>&1");
        instance->signal(SIGHUP);
        EXPECT_TRUE(instance->waitForLog("reloaded the session ticket keys", ++reloads))
            << arguments << ": " << printed << "\n"
            << instance->log();
        return printed;
    };
    const auto lines = [&] {
        std::ifstream in(keys);
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);) {
            read.push_back(line);
        }
        return read;
    };
    int sessions = 0;
    const auto newSession = [&] {
        const std::string file = sessionFile("tool" + std::to_string(++sessions));
        EXPECT_EQ(opensslRequest(instance->port(), "-tls1_3 -sess_out " + file).status, 200);
        return file;
    };
    const auto resumes = [&](const std::string& session) {
        return isResumedSession(
            opensslRequest(instance->port(), "-tls1_3 -sess_in " + session).summary);
    };

    const std::string underA = newSession();
    const std::string added = step("add " + keys.string());
    ASSERT_EQ(lines(), (std::vector<std::string>{keyA, added.substr(0, added.find('\n'))}));
    step("promote " + keys.string());
    ASSERT_EQ(lines().size(), 2U);
    EXPECT_EQ(lines()[1], keyA);
    EXPECT_TRUE(resumes(underA));
    step("drop " + keys.string());
    EXPECT_EQ(lines().size(), 1U);
    EXPECT_FALSE(resumes(underA));

    const std::string beforeRotation = newSession();
    step("rotate " + keys.string());
    EXPECT_TRUE(resumes(beforeRotation)) << "the previous key was not kept";
    const std::string afterRotation = newSession();
    step("rotate " + keys.string());
    EXPECT_FALSE(resumes(beforeRotation)) << "a key older than the previous one was kept";
    EXPECT_TRUE(resumes(afterRotation));
    EXPECT_EQ(std::filesystem::status(keys).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A TLS 1.3 session gets a new ticket at each resumption, but keeps the age of its full
// handshake: a lifetime after it, the client must make a full handshake again, however often it
// resumed meanwhile.
TEST_F(TicketKeysTest, ASessionResumedAgainAndAgainNeedsAFullHandshakeALifetimeAfterItsFirst) {
    using std::chrono::milliseconds;
    constexpr int kLifetimeSeconds = 8;
    const std::filesystem::path keys = dir_.path() / "aging.keys";
    writeKeyFile(keys, {keyA});
    const std::filesystem::path home = dir_.path() / "aging";
    std::filesystem::create_directories(home);
    const ServiceProcess instance(home,
                                  {"--tls-ticket-keys", keys.string(), "--tls-session-lifetime",
                                   std::to_string(kLifetimeSeconds)});
    const auto session = [&](int n) { return sessionFile("aging" + std::to_string(n)); };
    const auto request = [&](int offered, int saved) {
        return opensslRequest(instance.port(), "-tls1_3 -sess_in " + session(offered) +
                                                   " -sess_out " + session(saved))
            .summary;
    };

    const auto full = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        isNewSession(opensslRequest(instance.port(), "-tls1_3 -sess_out " + session(0)).summary));
    // Resumed every 1.5 s, each time offering the ticket the resumption before brought.
    int newest = 0;
    for (; newest < 3; ++newest) {
        std::this_thread::sleep_until(full + milliseconds(1500) * (newest + 1));
        const std::string resumed = request(newest, newest + 1);
        ASSERT_TRUE(isResumedSession(resumed)) << "resumption " << newest + 1 << ": " << resumed;
    }
    // The newest ticket is a few seconds old, well within the lifetime; the session is not.
    std::this_thread::sleep_until(full + std::chrono::seconds(kLifetimeSeconds + 2));
    const std::string late = request(newest, newest + 1);
    EXPECT_TRUE(isNewSession(late)) << late;
    // The full handshake starts the session's lifetime again.
    EXPECT_TRUE(isResumedSession(request(newest + 1, newest + 2)));
}

// Whoever reads the key file can decrypt recorded sessions: a file others may read or write, one
// owned by another user, and an empty one are refused at start, and on reload, where the keys in
// use stay.
TEST_F(TicketKeysTest, AKeyFileOpenToOthersOrEmptyIsRefusedAtStartAndOnReload) {
    using std::filesystem::perms;
    const std::filesystem::path keys = dir_.path() / "checked.keys";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        perms mode;
        bool ownedByAnother;
        const char* problem;
    };
    const perms ownerOnly = perms::owner_read | perms::owner_write;
    const Case cases[] = {
        {"readable by all",
         {keyA},
         ownerOnly | perms::group_read | perms::others_read,
         false,
         "has mode 0644"},
        {"writable by the group", {keyA}, ownerOnly | perms::group_write, false, "has mode 0620"},
        {"writable by all", {keyA}, ownerOnly | perms::others_write, false, "has mode 0602"},
        {"owned by another user", {keyA}, ownerOnly, true, "is owned by uid 65534"},
        {"empty", {}, ownerOnly, false, "is empty"},
    };
    const auto spoil = [&](const Case& c) {
        std::filesystem::remove(keys);  // a new file, of this test's user
        writeKeyFile(keys, c.lines, c.mode);
        // Only root can give a file away; as anyone else that case is left out.
        return !c.ownedByAnother || ::chown(keys.c_str(), 65534, 65534) == 0;
    };
    const auto names = [&](const std::string& text, const Case& c) {
        return text.find(keys.string()) != std::string::npos &&
               text.find(c.problem) != std::string::npos;
    };

    for (const Case& c : cases) {
        if (!spoil(c)) {
            continue;
        }
        try {
            startInstance(std::string("start ") + c.what, keys);
            ADD_FAILURE() << c.what << ": started";
        } catch (const std::runtime_error& refused) {
            EXPECT_TRUE(names(refused.what(), c)) << c.what << ": " << refused.what();
        }
    }

    std::filesystem::remove(keys);
    writeKeyFile(keys, {keyA});
    const auto instance = startInstance("reloading", keys);
    const std::string underA = sessionFile("checked");
    ASSERT_EQ(opensslRequest(instance->port(), "-tls1_3 -sess_out " + underA).status, 200);
    int refusals = 0;
    for (const Case& c : cases) {
        if (!spoil(c)) {
            continue;
        }
        instance->signal(SIGHUP);
        ASSERT_TRUE(instance->waitForLog("refused the session ticket keys", ++refusals))
            << c.what << "\n"
            << instance->log();
        EXPECT_TRUE(names(instance->log(), c)) << c.what << "\n" << instance->log();
        EXPECT_TRUE(isResumedSession(
            opensslRequest(instance->port(), "-tls1_3 -sess_in " + underA).summary))
            << c.what << ": the keys in use were dropped";
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
