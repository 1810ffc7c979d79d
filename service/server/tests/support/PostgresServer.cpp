/*
 * Creates and runs a private PostgreSQL cluster for a test by calling initdb, pg_ctl and createdb
 * from KARVEL_PG_BINDIR through run(), which throws when a command exits nonzero. The constructor
 * picks a port, hands the temporary directory to the postgres user when running as root, and
 * creates a cluster that lets the role karvel in without a password (trust authentication); then
 * it starts the server. The destructor stops the server, and after that the directory member
 * removes the files. running_ keeps stop() from running pg_ctl a second time.
 */
#include "PostgresServer.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace karvel::service::server::testing {
namespace {

// Under root every server command is prefixed to run as postgres; otherwise commands run as the
// current user.
std::string asServerUser() {
    return ::geteuid() == 0 ? "runuser -u postgres -- " : "";
}

std::string tool(const char* name) {
    return std::string(KARVEL_PG_BINDIR) + "/" + name;
}

}  // namespace

// Binding to port 0 makes the kernel choose an unused loopback port, which getsockname then reads
// back. The socket is closed before returning, so the server can bind that port.
unsigned short freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    // A failed socket() leaves fd at -1, and then bind fails too, so that case also ends here.
    if (!bound) {
        throw std::runtime_error("no free port");
    }
    return ntohs(address.sin_port);
}

// dir_ is declared before port_, so the directory exists before the body hands it over.
PostgresServer::PostgresServer() : port_(freePort()) {
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        // initdb and the server run as postgres and must create the data directory and logs inside
        // this directory.
        if (user == nullptr || ::chown(dir_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
            throw std::runtime_error("cannot hand the test directory to the postgres user");
        }
    }
    // With --no-sync, initdb does not flush its files to disk, and its output goes to a log file
    // instead of the test output.
    run(asServerUser() + tool("initdb") + " -D '" + (dir_.path() / "data").string() +
        "' -U karvel -A trust -E UTF8 --no-sync >'" + (dir_.path() / "initdb.log").string() +
        "' 2>&1");
    start();
}

// A destructor must not throw, so a failing pg_ctl is ignored here.
PostgresServer::~PostgresServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // Nothing more to do: the directory goes anyway.
    }
}

std::string PostgresServer::uri(const std::string& name) const {
    return "postgresql://karvel@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void PostgresServer::createDatabase(const std::string& name) const {
    run(tool("createdb") + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U karvel " + name);
}

// -w waits up to 60 s for the server to accept connections. -k puts its Unix socket in the test
// directory, and TCP listening is limited to 127.0.0.1.
void PostgresServer::start() {
    const std::string dir = dir_.path().string();
    // fsync off: a test survives a server restart, not a machine crash.
    run(asServerUser() + tool("pg_ctl") + " -D '" + dir + "/data' -l '" + dir +
        "/server.log' -w -t 60 -o \"-p " + std::to_string(port_) + " -k '" + dir +
        "' -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=100\" start >/dev/null");
    // This is set only after pg_ctl succeeded; a throw from run leaves the flag unchanged.
    running_ = true;
}

void PostgresServer::stop() {
    if (!running_) {
        return;
    }
    // The flag is cleared first, so a stop that throws is not tried again by the destructor.
    running_ = false;
    run(asServerUser() + tool("pg_ctl") + " -D '" + dir_.path().string() +
        "/data' -m fast -w -t 60 stop >/dev/null");
}

// The command goes through the shell, so paths are quoted in single quotes. A nonzero status also
// covers a shell that could not be started.
void PostgresServer::run(const std::string& command) const {
    // From / : the server user may not enter the test's working directory.
    if (std::system(("cd / && " + command).c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

}  // namespace karvel::service::server::testing
