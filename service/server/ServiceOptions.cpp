/*
 * Turns the argument list into a CommandLine: an action plus ServiceOptions that start from their
 * defaults. Options are read left to right as name-value pairs, and each number is checked against
 * a range. The first problem ends parsing with Action::invalid and a message, and the usage text
 * lists the same options.
 */
#include "ServiceOptions.h"

#include <charconv>
#include <optional>

namespace karvel::service::server {
namespace {

// Accepts the text only when all of it is a base-10 number in [low, high]. "8443" gives 8443,
// while "8443x", " 80", "+80", and "70000" against 0..65535 all give nullopt; a value beyond the
// range of long fails through from_chars's error.
std::optional<long> wholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Builds a fresh CommandLine, so any options and any --solve seen before the fault are dropped.
CommandLine invalid(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::invalid;
    line.error = std::move(message);
    return line;
}

}  // namespace

std::string usageText() {
    return R"(Usage: karvel-service [options]
The Karvel game service: games between two people or against an AI, over HTTPS under /api.

  --bind ADDR              address to listen on (default 127.0.0.1)
  --port N                 port to listen on, 0 for any free one (default 8443)
  --db FILE                SQLite database of the games (default karvel-service.db)
  --tls-cert PEM           certificate chain; with --tls-key, serve HTTPS (else plain HTTP)
  --tls-key PEM            private key of the certificate
  --purge-after-days N     delete games nobody touched for N days (default 7)
  --threads N              request-handling threads (default 4)
  --max-connections N      open connections allowed at once (default 512)
  --timeout SECONDS        limit for a TLS handshake, a request and a reply (default 10)
  --solve                  print the exact value of the opening position, then exit
  --help                   print this text, then exit
  --version                print the version, then exit

Each request is logged on standard error. SIGINT or SIGTERM finishes the requests in flight.
)";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    ServiceOptions& options = line.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // --help and --version return at once and skip the arguments after them, but an earlier
        // fault has already returned invalid: "--port x --help" is invalid, while "--help --port
        // x" is help.
        if (name == "--help" || name == "-h") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (name == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        }
        if (name == "--solve") {
            line.action = CommandLine::Action::solve;
            // --solve only sets the action and parsing goes on, so a later bad option still makes
            // the line invalid.
            continue;
        }
        if (i + 1 >= arguments.size()) {
            // This is a last argument with no value after it: one starting with -- is reported as
            // an option missing its value, anything else as unknown.
            return invalid(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                    : "unknown argument " + name);
        }
        // The next argument is taken as the value whatever it looks like, so "--bind --port" binds
        // to the text --port. A repeated option keeps its last value.
        const std::string& value = arguments[++i];
        if (value.empty()) {
            return invalid(name + " needs a value");
        }
        const auto number = [&](long low, long high) { return wholeNumber(value, low, high); };
        if (name == "--bind") {
            options.http.bindAddress = value;
        } else if (name == "--port") {
            const auto port = number(0, 65535);
            if (!port) {
                return invalid("--port takes a number from 0 to 65535");
            }
            options.http.port = static_cast<unsigned short>(*port);
        } else if (name == "--db") {
            options.databaseFile = value;
        } else if (name == "--tls-cert") {
            options.http.tlsCertFile = value;
        } else if (name == "--tls-key") {
            options.http.tlsKeyFile = value;
        } else if (name == "--purge-after-days") {
            const auto days = number(1, 36500);
            if (!days) {
                return invalid("--purge-after-days takes a number of days from 1 to 36500");
            }
            options.purgeAfterDays = static_cast<int>(*days);
        } else if (name == "--threads") {
            const auto threads = number(1, 64);
            if (!threads) {
                return invalid("--threads takes a number from 1 to 64");
            }
            options.http.threads = static_cast<std::size_t>(*threads);
        } else if (name == "--max-connections") {
            const auto connections = number(1, 100000);
            if (!connections) {
                return invalid("--max-connections takes a number from 1 to 100000");
            }
            options.http.maxConnections = static_cast<std::size_t>(*connections);
        } else if (name == "--timeout") {
            const auto seconds = number(1, 3600);
            if (!seconds) {
                return invalid("--timeout takes a number of seconds from 1 to 3600");
            }
            options.http.timeout = std::chrono::seconds(*seconds);
        } else {
            return invalid("unknown option " + name);
        }
    }
    // Both files or neither, since the server config turns on TLS only when both are given.
    if (options.http.tlsCertFile.empty() != options.http.tlsKeyFile.empty()) {
        return invalid("--tls-cert and --tls-key go together");
    }
    return line;
}

}  // namespace karvel::service::server
