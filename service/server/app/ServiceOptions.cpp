// The command line of karvel-service: its options with their bounds, and the usage text.
#include "ServiceOptions.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <variant>

namespace karvel::service::server {
namespace {

// Accepts only the whole text as a base-10 long within [low, high]. Leading spaces, a plus sign,
// trailing text, an empty string and overflow all give nothing: "8443" within 0..65535 gives 8443,
// while "70000" and "8443x" give nothing.
std::optional<long> wholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12abc", from which from_chars alone would read 12.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A CommandLine carrying only the error message; the first problem found ends parsing through it.
CommandLine invalid(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::invalid;
    line.error = std::move(message);
    return line;
}

// An option taking a whole number within bounds.
struct NumberOption {
    // The option exactly as typed; parseCommandLine compares whole names.
    const char* name;
    // Smallest value accepted, inclusive; quoted in the error message.
    long low;
    // Largest value accepted, inclusive; quoted in the error message.
    long high;
    const char* unit;  // "a number" or "a number of seconds", for the error message
    // Stores an already checked value, converting it to the field's type and unit.
    void (*apply)(ServiceOptions&, long);
};

// Numeric options, looked up by parseCommandLine before the string options. Counts given per
// second are stored per minute, and days become hours: --purge-after-days 7 stores 168 hours. The
// TLS session bound comes from the ticket key rotation period in seconds.
const NumberOption kNumberOptions[] = {
    {"--port", 0, 65535, "a number",
     [](ServiceOptions& o, long v) { o.http.port = static_cast<unsigned short>(v); }},
    {"--db-connections", 1, 1000, "a number",
     [](ServiceOptions& o, long v) { o.databaseConnections = static_cast<std::size_t>(v); }},
    {"--purge-after-days", 1, 36500, "a number of days",
     [](ServiceOptions& o, long v) { o.expiry.inPlay = std::chrono::hours(24) * v; }},
    {"--unjoined-expiry-minutes", 1, 10080, "a number of minutes",
     [](ServiceOptions& o, long v) { o.expiry.unjoined = std::chrono::minutes(v); }},
    {"--ended-expiry-hours", 1, 8760, "a number of hours",
     [](ServiceOptions& o, long v) { o.expiry.ended = std::chrono::hours(v); }},
    {"--abandon-seconds", 1, 86400, "a number of seconds",
     [](ServiceOptions& o, long v) { o.presence.abandonAfter = v; }},
    {"--threads", 1, 64, "a number",
     [](ServiceOptions& o, long v) { o.http.threads = static_cast<std::size_t>(v); }},
    {"--workers", 1, 256, "a number",
     [](ServiceOptions& o, long v) { o.http.workers = static_cast<std::size_t>(v); }},
    {"--queue", 1, 100000, "a number",
     [](ServiceOptions& o, long v) { o.http.queueLimit = static_cast<std::size_t>(v); }},
    {"--max-connections", 1, 100000, "a number",
     [](ServiceOptions& o, long v) { o.http.maxConnections = static_cast<std::size_t>(v); }},
    {"--max-connections-per-address", 1, 100000, "a number",
     [](ServiceOptions& o, long v) {
         // Reached only with v in 1..100000, so the cast to size_t never sees a negative number.
         o.http.maxConnectionsPerAddress = static_cast<std::size_t>(v);
     }},
    {"--handshake-timeout", 1, 3600, "a number of seconds",
     [](ServiceOptions& o, long v) { o.http.handshakeTimeout = std::chrono::seconds(v); }},
    {"--header-timeout", 1, 3600, "a number of seconds",
     [](ServiceOptions& o, long v) { o.http.headerTimeout = std::chrono::seconds(v); }},
    {"--idle-timeout", 1, 3600, "a number of seconds",
     [](ServiceOptions& o, long v) { o.http.idleTimeout = std::chrono::seconds(v); }},
    {"--tls-session-lifetime", 1, TicketKeyRing::kRotationPeriod / std::chrono::seconds(1),
     "a number of seconds",
     [](ServiceOptions& o, long v) { o.http.tlsSessionLifetime = std::chrono::seconds(v); }},
    {"--timeout", 1, 3600, "a number of seconds",
     [](ServiceOptions& o, long v) { o.http.timeout = std::chrono::seconds(v); }},
    {"--create-rate", 1, 1000000, "a number per minute",
     [](ServiceOptions& o, long v) {
         // Create rates are per minute on the command line and stored as given, unlike the request
         // and poll rates.
         o.http.allowances.costly.perMinute = static_cast<double>(v);
     }},
    {"--create-burst", 1, 1000000, "a number",
     [](ServiceOptions& o, long v) { o.http.allowances.costly.burst = static_cast<double>(v); }},
    {"--request-rate", 1, 100000, "a number per second",
     [](ServiceOptions& o, long v) {
         // Per second on the line, per minute in the allowance: 20 becomes 1200.
         o.http.allowances.requests.perMinute = 60 * static_cast<double>(v);
     }},
    {"--request-burst", 1, 1000000, "a number",
     [](ServiceOptions& o, long v) { o.http.allowances.requests.burst = static_cast<double>(v); }},
    {"--poll-rate", 1, 100000, "a number per second",
     [](ServiceOptions& o, long v) {
         // The same conversion as for requests: the top bound 100000 becomes 6,000,000 per minute.
         o.http.allowances.polls.perMinute = 60 * static_cast<double>(v);
     }},
    {"--poll-burst", 1, 1000000, "a number",
     [](ServiceOptions& o, long v) { o.http.allowances.polls.burst = static_cast<double>(v); }},
    {"--ipv6-site-factor", 1, 65536, "a number",
     [](ServiceOptions& o, long v) { o.http.allowances.ipv6SiteFactor = static_cast<double>(v); }},
};

// "PORT" or "ADDR:PORT" (the address in brackets for IPv6); loopback when no address is given.
std::optional<std::string> listenerAddress(const std::string& text) {
    // The last colon splits host from port, so "[::1]:9100" gives host "[::1]" and port "9100".
    const std::size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    // ":9100" has an empty host and is refused; the port must be a whole number from 0 to 65535.
    if (host.empty() || !wholeNumber(port, 0, 65535)) {
        return std::nullopt;
    }
    // The result is always ADDR:PORT, which serve later splits again at its last colon.
    return host + ":" + port;
}

}  // namespace

// A fixed literal: the bounds in kNumberOptions and the defaults are not drawn into it, so a
// change to either has to be repeated here by hand.
std::string usageText() {
    return R"(Usage: karvel-service [options]
The Karvel game service: games between two people or against an AI, over HTTPS under /api.

  --bind ADDR              address to listen on (default 127.0.0.1)
  --port N                 port to listen on, 0 for any free one (default 8443)
  --db FILE|URI            where the games live: an SQLite file (default karvel-service.db)
                           or a PostgreSQL URI, postgresql://USER@HOST:PORT/DATABASE, shared
                           by every instance of the service behind one load balancer; with
                           several hosts (H1:P1,H2:P2) and target_session_attrs=read-write, it
                           connects to whichever takes writes, and follows it on a fail-over
  --db-connections N       database connections held at most (default: 2 x workers + 1)
  --tls-cert PEM           certificate chain; with --tls-key, serve HTTPS (else plain HTTP)
  --tls-key PEM            private key of the certificate; SIGHUP reloads both
  --tls-ticket-keys FILE   session ticket keys shared by the instances of a cluster, so that
                           any instance resumes a session another began: one key per line, 80
                           random bytes in base64 (head -c 80 /dev/urandom | base64 -w0); the
                           first encrypts, the others only decrypt; SIGHUP re-reads it (default:
                           the process's own keys, a new one every hour)
  --tls-session-lifetime S how long a TLS session may be resumed after its full handshake,
                           however often it was resumed, at most 3600 (default 3600)
  --purge-after-days N     delete a game in play after N days without a move (default 7)
  --unjoined-expiry-minutes N
                           delete a game nobody joined N minutes after it was made (default 60)
  --ended-expiry-hours N   delete an ended game N hours after its last move (default 24)
  --abandon-seconds S      silence after which a player's opponent may claim a game between
                           two people, on the silent player's turn (default 60); polls report
                           a seat silent for 15 s (or S, if shorter)
  --threads N              network threads: TLS and HTTP (default: one per core)
  --workers N              request-handling threads, each for reads and for changes (default 4)
  --queue N                requests waiting for a worker before 503, each lane (default 64)
  --max-connections N      open connections allowed at once (default 512); at the bound, the
                           connection waiting longest without a complete request is dropped
  --max-connections-per-address N
                           open connections allowed from one address (default 64)
  --handshake-timeout S    limit for a TLS handshake (default 3)
  --header-timeout S       limit for the first request's header (default 5)
  --idle-timeout S         limit for a kept-alive connection's next header (default 10)
  --timeout S              limit for a request body and for a reply (default 10)
  --create-rate N          games, analyses and hints one address may ask for per minute, on
                           average (default 60)
  --create-burst N         games, analyses and hints one address may ask for at once (default 60)
  --request-rate N         requests other than polls one address may make per second, on
                           average (default 20); more get 429 with Retry-After
  --request-burst N        requests other than polls one address may make at once (default 60)
  --poll-rate N            polls of a game (GET /api/game/ID) one address may make per second,
                           on average (default 300: some 300 players polling once a second
                           behind one address); more get 429 with Retry-After
  --poll-burst N           polls one address may make at once (default 300)
  --ipv6-site-factor N     every limit above counts an IPv6 client under its /64, and the /64s
                           of one /48 together may make N times what one /64 may (default 16)
  --proxy-from CIDR,...    balancers, such as HAProxy with send-proxy-v2: their connections
                           must open with a PROXY header (version 1 or 2), whose client address
                           the per-address limits and the log use; a connection from anywhere
                           else must not (default: none)
  --metrics [ADDR:]PORT    serve Prometheus metrics over plain HTTP on /metrics (default: off;
                           the address defaults to 127.0.0.1; port 0 picks a free one)
  --solve                  print the exact value of the opening position, then exit
  --help                   print this text, then exit
  --version                print the version, then exit

Reading a game never extends its life. Expired games are deleted in small batches in the
background, at start and then hourly; with PostgreSQL one instance at a time does it.
A request the database cannot serve gets 503 (out of reach; PostgreSQL is reconnected by
itself) or 507 (disk full: nothing is changed, reading goes on), with a JSON message.
Each request is logged on standard error. SIGINT or SIGTERM finishes the requests in flight.
)";
}

// Reads the arguments left to right, each option taking the next argument as its value, and
// returns at the first error. A repeated option overwrites the earlier value. The TLS pairing
// rules are checked only once every argument is read.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    ServiceOptions& options = line.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Returns before the remaining arguments are read, so "--help --bogus" gives help, not an
        // error.
        if (name == "--help" || name == "-h") {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (name == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        }
        // --solve takes no value and parsing goes on, so options after it are still checked and a
        // later --help or --version replaces the action.
        if (name == "--solve") {
            line.action = CommandLine::Action::solve;
            continue;
        }
        // A final argument has nothing to take as its value: a name starting with "--" is reported
        // as needing one, and anything else as unknown, so a lone "foo" gives "unknown argument
        // foo".
        if (i + 1 >= arguments.size()) {
            return invalid(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                    : "unknown argument " + name);
        }
        // The next argument is taken as the value whatever it looks like: "--db --port" makes
        // "--port" the database.
        const std::string& value = arguments[++i];
        // An empty value is refused for every option, numeric or not.
        if (value.empty()) {
            return invalid(name + " needs a value");
        }
        // Numeric names are matched first, with their bounds: "--workers 300" gives "--workers
        // takes a number from 1 to 256".
        const auto numeric = std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                                          [&](const NumberOption& o) { return name == o.name; });
        if (numeric != std::end(kNumberOptions)) {
            const auto number = wholeNumber(value, numeric->low, numeric->high);
            if (!number) {
                return invalid(name + " takes " + numeric->unit + " from " +
                               std::to_string(numeric->low) + " to " +
                               std::to_string(numeric->high));
            }
            // Called only after the range check has passed.
            numeric->apply(options, *number);
        } else if (name == "--bind") {
            options.http.bindAddress = value;
        } else if (name == "--db") {
            options.database = value;
        } else if (name == "--tls-cert") {
            options.http.tlsCertFile = value;
        } else if (name == "--tls-key") {
            options.http.tlsKeyFile = value;
        } else if (name == "--proxy-from") {
            // parseAddressRanges gives either the ranges or an error text, which is passed on
            // under the option's name.
            auto ranges = parseAddressRanges(value);
            if (const auto* error = std::get_if<std::string>(&ranges)) {
                return invalid("--proxy-from: " + *error);
            }
            options.http.proxyFrom = std::get<AddressRanges>(std::move(ranges));
        } else if (name == "--tls-ticket-keys") {
            options.http.tlsTicketKeyFile = value;
        } else if (name == "--metrics") {
            // Normalised by listenerAddress, so metricsAddress holds ADDR:PORT whenever it is set.
            const auto address = listenerAddress(value);
            if (!address) {
                return invalid("--metrics takes PORT or ADDR:PORT");
            }
            options.metricsAddress = *address;
        } else {
            // An unknown name ends parsing after its value has been taken: "--colour red" gives
            // "unknown option --colour".
            return invalid("unknown option " + name);
        }
    }
    // Certificate and key must both be given or both left out; checking after the loop lets them
    // appear in any order.
    if (options.http.tlsCertFile.empty() != options.http.tlsKeyFile.empty()) {
        return invalid("--tls-cert and --tls-key go together");
    }
    // Ticket keys are refused without a certificate; the check above means a certificate here
    // comes with its key.
    if (!options.http.tlsTicketKeyFile.empty() && options.http.tlsCertFile.empty()) {
        return invalid("--tls-ticket-keys needs --tls-cert and --tls-key");
    }
    // The action stays as constructed unless --solve changed it.
    return line;
}

}  // namespace karvel::service::server
