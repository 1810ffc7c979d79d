// karvel-failover-drill: the fail-over drill against a running cluster, for scripts/cluster --ha
// --drill. The fault is a shell command; the report goes to standard output.
#include <cstdlib>
#include <iostream>
#include <string>

#include "FailoverDrill.h"

namespace {

constexpr const char* kUsage =
    "usage: karvel-failover-drill --port N --ca FILE --db URI --fault COMMAND\n"
    "         [--human-tables N] [--ai-tables N] [--moves-before N] [--moves-after N]\n"
    "Plays games through the service on 127.0.0.1:N, runs COMMAND once every player is under way,\n"
    "plays on, then compares every game stored in the database at URI with the replies its\n"
    "players got. Exits 0 when nothing acknowledged was lost and no reply was other than 200,\n"
    "503 or none.\n";

}  // namespace

int main(int argc, char** argv) {
    using karvel::service::server::testing::DrillOptions;
    DrillOptions options;
    std::string fault;
    try {
        // Reads the arguments as name and value pairs; the condition stops before a trailing name
        // that has no value, and the check after the loop rejects that case because argc is then
        // even (for example, argc 4 is the program plus three arguments, so argv[3] is left over).
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string name = argv[i];
            const std::string value = argv[i + 1];
            if (name == "--port") {
                // std::stoi throws on text that is not a number or is out of range; the catch
                // below turns that into the usage text and exit status 2, the same as an unknown
                // name.
                options.port = static_cast<unsigned short>(std::stoi(value));
            } else if (name == "--ca") {
                options.caFile = value;
            } else if (name == "--db") {
                options.databaseUri = value;
            } else if (name == "--fault") {
                fault = value;
            } else if (name == "--human-tables") {
                options.humanTables = std::stoi(value);
            } else if (name == "--ai-tables") {
                options.aiTables = std::stoi(value);
            } else if (name == "--moves-before") {
                options.movesBefore = std::stoi(value);
            } else if (name == "--moves-after") {
                options.movesAfter = std::stoi(value);
            } else {
                throw std::invalid_argument(name);
            }
        }
    } catch (const std::exception&) {
        std::cerr << kUsage;
        return 2;
    }
    // Port 0, an empty CA file, an empty database URI or an empty fault are the defaults left when
    // --port, --ca, --db or --fault were not given, so each of these is required.
    if (argc % 2 == 0 || options.port == 0 || options.caFile.empty() ||
        options.databaseUri.empty() || fault.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // The fault runs through the shell once, from inside the drill; a non-zero status is only
    // written to standard error, and the drill goes on to its report.
    const auto report = karvel::service::server::testing::runFailoverDrill(options, [&] {
        if (std::system(fault.c_str()) != 0) {
            std::cerr << "the fault command failed: " << fault << '\n';
        }
    });
    std::cout << report.summary();
    // Exit status 0 means the report has no problems and nothing was lost, 1 means the drill found
    // something wrong, and 2 (above) means bad arguments.
    return report.passed() ? 0 : 1;
}
