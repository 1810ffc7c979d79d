#pragma once

// The openssl command-line tool, as the tests of the service's TLS use it.
#include <string>

namespace karvel::service::server::testing {

// The output of a shell command (standard output only), empty when it cannot be started.
std::string runShell(const std::string& command);

struct OpensslReply {
    // The s_client summary line, e.g. "New, TLSv1.2, Cipher is ECDHE-ECDSA-AES128-GCM-SHA256",
    // "Reused, TLSv1.3, ..." for a resumed session, or "New, (NONE), Cipher is (NONE)" for a
    // refused handshake; the whole output when there is no such line.
    std::string summary;
    int status = 0;  // of the reply, 0 without one
};

// Sends `GET target` over a new TLS connection made by the openssl command-line client to
// 127.0.0.1:port with `options` (e.g. "-tls1_2 -sess_out FILE"), and reads until the service
// closes it, so that TLS 1.3 session tickets (sent after the handshake) are in.
OpensslReply opensslRequest(unsigned short port, const std::string& options,
                            const std::string& target = "/api/status");

// Whether a summary line of opensslRequest tells of a full handshake, or of a resumed session.
bool isNewSession(const std::string& summary);
bool isResumedSession(const std::string& summary);

// A new session ticket key line of the service's key file format: 80 random bytes in base64.
std::string newTicketKeyLine();

}  // namespace karvel::service::server::testing
