/*
 * Turns access records and service events into single text lines and hands them to the batched
 * standard-error writer through logLine. Each line starts with a UTC timestamp cached per thread.
 * All text from outside passes through escapedForLog, so no field can add a newline or an
 * unbalanced quote, and ids are masked before that escaping.
 */
#include "AccessLog.h"

#include <chrono>
#include <ctime>

#include "LogWriter.h"
#include "TargetMask.h"

namespace karvel::service::server {
namespace {

// Formatted once a second on each thread: most lines share their second with the one before.
std::string utcText(std::time_t now) {
    // Cached per thread, so no lock is needed; last starts at -1 so the first call always formats.
    thread_local std::time_t last = -1;
    thread_local std::string text;
    if (now != last) {
        std::tm parts{};
        gmtime_r(&now, &parts);
        char formatted[32];
        std::strftime(formatted, sizeof formatted, "%Y-%m-%dT%H:%M:%SZ", &parts);
        text = formatted;
        last = now;
    }
    return text;
}

std::string utcNow() {
    return utcText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// 0 is a connection closed without a reply; a negative status is the summary's catch-all.
std::string statusText(int status) {
    if (status == 0) {
        return "closed";
    }
    return status < 0 ? "any" : std::to_string(status);
}

}  // namespace

std::string escapedForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Works byte by byte, so a two-byte UTF-8 letter becomes two escapes, and a quote, byte
        // 0x22, becomes \x22.
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            clean += "\\x";
            clean.push_back(kHex[byte >> 4]);
            clean.push_back(kHex[byte & 0xf]);
        } else {
            clean.push_back(c);
        }
    }
    return clean;
}

std::string formatAccessLine(const AccessRecord& record, std::time_t second) {
    // The target is masked first because loggableTarget percent-decodes it, and only then escaped,
    // so decoded control bytes cannot reach the line raw.
    std::string line =
        utcText(second) + ' ' + record.remote + " \"" + escapedForLog(record.method) + ' ' +
        escapedForLog(loggableTarget(record.target)) + "\" " + statusText(record.status) + ' ' +
        std::to_string(record.bytes) + ' ' + std::to_string(record.duration.count()) + "us";
    // The cause is masked before escaping, because an escape such as \x22 adds hex digits that
    // could join a neighbouring run of id digits.
    if (!record.cause.empty()) {
        // A cause comes from deep inside the service, a database's message for instance.
        line += " cause=\"" + escapedForLog(withIdsMasked(record.cause)) + '"';
    }
    line += '\n';
    return line;
}

std::string formatSummaryLine(std::string_view method, std::string_view endpoint, int status,
                              const AccessTotals& totals) {
    return utcNow() + " summary \"" + escapedForLog(method) + ' ' + escapedForLog(endpoint) +
           "\" " + statusText(status) + " requests=" + std::to_string(totals.requests) +
           " bytes=" + std::to_string(totals.bytes) +
           " mean=" + std::to_string(totals.mean.count()) +
           "us max=" + std::to_string(totals.longest.count()) +
           "us busiest=" + (totals.busiest.empty() ? "-" : escapedForLog(totals.busiest)) + " (" +
           std::to_string(totals.busiestRequests) + ")\n";
}

void writeAccessLine(const AccessRecord& record, std::time_t second) {
    logLine(formatAccessLine(record, second));
}

void writeEventLine(std::string_view text) {
    // Stamped with the time of the call, unlike access lines, which take the second they are
    // given.
    logLine(utcNow() + " karvel-service " + escapedForLog(withIdsMasked(text)) + '\n');
}

}  // namespace karvel::service::server
