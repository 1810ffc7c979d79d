#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Serve.h"
#include "ServiceOptions.h"
#include "SolveCommand.h"

namespace server = karvel::service::server;

int main(int argc, char** argv) {
    // A reload (systemctl reload sends SIGHUP) that comes while the service starts must not end
    // it, as the default action would: ignored until the server takes the signal over.
    std::signal(SIGHUP, SIG_IGN);
    // Past a file-size limit a write must fail (and the request get its 507), not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const server::CommandLine line =
        server::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    try {
        switch (line.action) {
            case server::CommandLine::Action::help:
                std::cout << server::usageText();
                return 0;
            case server::CommandLine::Action::version:
                std::cout << "karvel-service " << KARVEL_VERSION << '\n';
                return 0;
            case server::CommandLine::Action::invalid:
                std::cerr << "karvel-service: " << line.error << "\n\n" << server::usageText();
                return 2;
            case server::CommandLine::Action::solve:
                return karvel::service::engine::printOpeningSolve(std::cout);
            case server::CommandLine::Action::serve:
                return server::serve(line.options);
        }
    } catch (const std::exception& failure) {
        std::cerr << "karvel-service: " << failure.what() << '\n';
        return 1;
    }
    return 1;
}
