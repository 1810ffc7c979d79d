// What TLS the service offers, checked with the openssl command-line client, and the reload of
// its certificate on SIGHUP.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "OpensslCommands.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;

class TlsPolicyTest : public ServiceFixture {
protected:
    // The tests read this summary only by its text: a refused handshake contains "(NONE)", an
    // accepted one starts with "New, TLSv1." and a resumed one with "Reused, TLSv1.".
    std::string handshake(const std::string& options) const {
        return opensslRequest(service_->port(), options).summary;
    }
    // The SHA-256 fingerprint of the certificate the service presents to a new connection.
    std::string presentedFingerprint() const {
        // Standard input from /dev/null lets s_client end right after the handshake instead of
        // waiting for input, `timeout 10` bounds a hang, and only the certificate reaches `openssl
        // x509`.
        return runShell(
            "timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(service_->port()) +
            " </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256");
    }
    // Prints in the same format as `presentedFingerprint`, so the two strings are equal exactly
    // when the service presents the certificate in this file.
    static std::string fileFingerprint(const std::filesystem::path& certificate) {
        return runShell("openssl x509 -noout -fingerprint -sha256 -in '" + certificate.string() +
                        "'");
    }
};

TEST_F(TlsPolicyTest, OnlyTls12And13WithForwardSecretAeadSuitesAreAccepted) {
    struct Case {
        const char* options;
        bool accepted;
    };
    const Case cases[] = {
        {"-tls1_3", true},
        {"-tls1_2", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA", false},     // CBC
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-SHA384", false},  // CBC
        {"-tls1_2 -cipher AES128-GCM-SHA256", false},          // no forward secrecy
        // The client's own security level would refuse TLS 1.1 before asking the service.
        {"-tls1_1 -cipher DEFAULT:@SECLEVEL=0", false},
        {"-tls1 -cipher DEFAULT:@SECLEVEL=0", false},
    };
    for (const Case& c : cases) {
        const std::string summary = handshake(c.options);
        // A case counts as accepted when the summary has no "(NONE)" in it.
        EXPECT_EQ(summary.find("(NONE)") == std::string::npos, c.accepted)
            << c.options << ": " << summary;
        // `rfind(..., 0)` can only match at position 0, so this is a prefix test: 0 for an
        // accepted case, npos for a refused one.
        EXPECT_EQ(summary.rfind("New, TLSv1.", 0), c.accepted ? 0U : std::string::npos)
            << c.options << ": " << summary;
    }
}

TEST_F(TlsPolicyTest, SessionsAreResumedInBothVersions) {
    for (const std::string version : {"-tls1_2", "-tls1_3"}) {
        // A file per version, such as "session-tls1_2", so the TLS 1.3 run cannot pick up the TLS
        // 1.2 session.
        const std::string session = (dir_.path() / ("session" + version)).string();
        const std::string first = handshake(version + (" -sess_out " + session));
        EXPECT_EQ(first.rfind("New, TLSv1.", 0), 0U) << version << ": " << first;
        // Offering the saved session back must give "Reused", which shows that the service resumed
        // it rather than making a new one.
        const std::string resumed = handshake(version + (" -sess_in " + session));
        EXPECT_EQ(resumed.rfind("Reused, TLSv1.", 0), 0U) << version << ": " << resumed;
    }
}

TEST_F(TlsPolicyTest, SighupSwapsInANewPairAndKeepsTheOldOneWhenTheNewIsBroken) {
    const std::filesystem::path cert = dir_.path() / "cert.pem";
    const std::filesystem::path key = dir_.path() / "key.pem";
    // Copies, because the test overwrites them and must leave the shared test certificates as they
    // are.
    std::filesystem::copy_file(testCerts().certFile, cert);
    std::filesystem::copy_file(testCerts().keyFile, key);
    start({"--tls-cert", cert.string(), "--tls-key", key.string(), "--header-timeout", "60"});
    // Before any reload, the service presents the pair it was started with.
    EXPECT_EQ(presentedFingerprint(), fileFingerprint(cert));
    RawTlsConnection openBefore(service_->port(), testCerts().caFile);
    ASSERT_TRUE(openBefore.handshakeDone());

    // A pair of another CA, put in place as a renewal would.
    const std::filesystem::path next = dir_.path() / "next";
    // The script must exit with 0 and leave server.pem and server-key.pem in `next`.
    ASSERT_EQ(std::system(
                  (std::string(KARVEL_DEV_CERTS) + " '" + next.string() + "' >/dev/null").c_str()),
              0);
    // Both files are overwritten at the paths the service was started with, so the new pair can
    // only take effect through the reload.
    std::filesystem::copy_file(next / "server.pem", cert,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(next / "server-key.pem", key,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string renewed = fileFingerprint(cert);
    // Without this, the later comparison with `renewed` could pass even if no reload had happened.
    ASSERT_NE(renewed, fileFingerprint(testCerts().certFile));
    service_->signal(SIGHUP);
    ASSERT_TRUE(service_->waitForLog("reloaded the certificate")) << service_->log();
    // Only new connections see the new certificate; `openBefore` keeps its old handshake.
    EXPECT_EQ(presentedFingerprint(), renewed);

    // The connection opened before the reload is still served.
    ASSERT_TRUE(openBefore.write("GET /api/status HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_NE(openBefore.readUntilClosed(1s).find("HTTP/1.1 200"), std::string::npos);

    struct Broken {
        const char* what;
        std::filesystem::path from;  // copied over the certificate
    };
    const Broken brokenPairs[] = {
        {"not a certificate", key},
        {"a certificate that does not match the key", testCerts().certFile},
    };
    // `waitForLog` is given this count so the second case waits for a second refusal line instead
    // of matching the first again.
    int refusals = 0;
    for (const Broken& broken : brokenPairs) {
        // The first case puts the key file where the certificate goes; the second puts back the
        // original certificate, which does not match the renewed key still in place.
        std::filesystem::copy_file(broken.from, cert,
                                   std::filesystem::copy_options::overwrite_existing);
        service_->signal(SIGHUP);
        ++refusals;
        ASSERT_TRUE(service_->waitForLog("refused the certificate", refusals)) << broken.what;
        // After each refusal the service still presents the renewed pair, not the broken one.
        EXPECT_EQ(presentedFingerprint(), renewed) << broken.what;
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
