#include "AccessLog.h"

#include <chrono>
#include <ctime>
#include <regex>

#include "LogWriter.h"
#include "TargetMask.h"

namespace karvel::service::server {
namespace {

// Formatted once a second on each thread: most lines share their second with the one before.
std::string utcNow() {
    thread_local std::time_t last = -1;
    thread_local std::string text;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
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

// A cause comes from deep inside the service; should it ever quote a player id, the id is
// masked like those in targets.
std::string withoutPlayerIds(const std::string& text) {
    static const std::regex playerId("[0-9a-f]{32}");
    return std::regex_replace(text, playerId, "-");
}

}  // namespace

std::string escapedForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

std::string formatAccessLine(const AccessRecord& record) {
    std::string line = utcNow() + ' ' + record.remote + " \"" + escapedForLog(record.method) + ' ' +
                       escapedForLog(loggableTarget(record.target)) + "\" " +
                       std::to_string(record.status) + ' ' + std::to_string(record.bytes) + ' ' +
                       std::to_string(record.duration.count()) + "us";
    if (!record.cause.empty()) {
        line += " cause=\"" + escapedForLog(withoutPlayerIds(record.cause)) + '"';
    }
    line += '\n';
    return line;
}

void writeAccessLine(const AccessRecord& record) {
    logLine(formatAccessLine(record));
}

void writeEventLine(std::string_view text) {
    logLine(utcNow() + " karvel-service " + escapedForLog(text) + '\n');
}

}  // namespace karvel::service::server
