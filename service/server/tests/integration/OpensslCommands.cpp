/*
 * Drives the openssl command-line tool for the TLS tests. runShell runs a shell pipeline and
 * collects its standard output. opensslRequest builds a pipeline that feeds one HTTP/1.1 request
 * into `openssl s_client`, then pulls the session summary line and the HTTP status out of what
 * comes back. The two predicates classify that summary, and newTicketKeyLine draws its random
 * bytes through openssl and base64.
 */
#include "OpensslCommands.h"

#include <cstdio>
#include <regex>

namespace karvel::service::server::testing {

std::string runShell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[4096];
    // fread returns 0 at end of stream or on error, which ends the loop; a short read is appended
    // at its exact length, so no stale bytes of the buffer get in.
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
        output.append(chunk, got);
    }
    ::pclose(pipe);
    return output;
}

OpensslReply opensslRequest(unsigned short port, const std::string& options,
                            const std::string& target) {
    // runShell reads only standard output, so `2>&1` folds openssl's diagnostics into it; `timeout
    // 10` bounds a hung connection, and `-ign_eof` keeps s_client reading after the piped request
    // ends.
    const std::string output =
        runShell("printf 'GET " + target +
                 R"( HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n')"
                 " | timeout 10 openssl s_client -ign_eof -connect 127.0.0.1:" +
                 std::to_string(port) + " -servername localhost " + options + " 2>&1");
    // Static, so each pattern is compiled once per test process; the summary match runs from "New"
    // or "Reused" to the end of that line.
    static const std::regex summary("(New|Reused), [^\\n]*Cipher is [^\\n]*");
    static const std::regex statusLine("HTTP/1\\.1 ([0-9]{3}) ");
    OpensslReply reply;
    std::smatch found;
    // Falling back to the whole output lets a failed assertion show everything openssl printed.
    reply.summary = std::regex_search(output, found, summary) ? found.str() : output;
    if (std::regex_search(output, found, statusLine)) {
        // Without a status line, status keeps its default of 0.
        reply.status = std::stoi(found[1].str());
    }
    return reply;
}

bool isNewSession(const std::string& summary) {
    // rfind at position 0 only matches at the start, so this is a prefix test.
    return summary.rfind("New, TLSv1.", 0) == 0;
}

bool isResumedSession(const std::string& summary) {
    return summary.rfind("Reused, TLSv1.", 0) == 0;
}

std::string newTicketKeyLine() {
    return runShell("openssl rand 80 | base64 -w0");
}

}  // namespace karvel::service::server::testing
