/*
 * Drives a headless Chromium through a chromedriver child process, using the WebDriver JSON
 * protocol over loopback. The constructor gives the driver a private HOME whose NSS database
 * trusts only the given CA. It then picks a port, forks chromedriver with its output sent to a log
 * file, and polls /status until the driver is ready. After that it opens one session. Every later
 * method is a session command sent through command(), which opens a new HTTP connection for each
 * call. The destructor deletes the session and stops the child.
 */
#include "WebDriver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace karvel::service::server::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The limit covers connecting, writing and reading each command, through the stream's expiry.
constexpr auto kCommandLimit = std::chrono::seconds(60);

// A port nothing listens on now; chromedriver takes it a moment later.
unsigned short freeLoopbackPort() {
    // The address is zeroed, so binding with port 0 lets the kernel pick a free port, and
    // getsockname reads back which one. Closing the socket frees the port for chromedriver, though
    // another process could take it in the meantime.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Any non-zero result, whether the shell failed or the command exited with an error, throws with
// the command text.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The browser reads its trusted authorities from $HOME/.pki/nssdb: there, the test CA alone.
void trustOnly(const std::string& caFile, const std::filesystem::path& home) {
    // certutil -N creates a new database there with an empty password. -A then adds the CA with
    // the trust flags "C,,", which trust it for server certificates only.
    const std::filesystem::path db = home / ".pki" / "nssdb";
    std::filesystem::create_directories(db);
    run("certutil -N --empty-password -d sql:'" + db.string() + "'");
    run("certutil -A -t C,, -n karvel-test-ca -i '" + caFile + "' -d sql:'" + db.string() + "'");
}

std::string decodeBase64(const std::string& text) {
    // Every 4 characters decode to at most 3 bytes. EVP_DecodeBlock counts padding as zero bytes,
    // so the trailing '=' characters are counted and removed. For example, "QQ==" decodes to 3
    // bytes, and 2 padding characters leave 1.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) {
        throw std::runtime_error("a screenshot that is not base64");
    }
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
        ++padding;
    }
    bytes.resize(static_cast<std::size_t>(size) - padding);
    return bytes;
}

}  // namespace

// The steps must run in order: the trust store first, then the port, then the child, then the
// readiness wait, and only then the session.
WebDriver::WebDriver(const std::string& caFile, int width, int height) {
    trustOnly(caFile, home_.path());
    port_ = freeLoopbackPort();
    // These strings are built before fork, so the child only passes on values already prepared.
    const std::string portArgument = "--port=" + std::to_string(port_);
    const std::string homeVariable = "HOME=" + home_.path().string();
    const std::string logFile = (home_.path() / "chromedriver.log").string();
    driver_ = ::fork();
    // In the child, HOME points at the private home so that Chromium finds the NSS database, and
    // the log takes both stdout and stderr. chromedriver is looked up on PATH and accepts only
    // loopback clients. Exit code 127 reports that exec failed.
    if (driver_ == 0) {
        ::setenv("HOME", home_.path().c_str(), 1);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execlp("chromedriver", "chromedriver", portArgument.c_str(), "--allowed-ips=127.0.0.1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (driver_ < 0) {
        throw std::runtime_error("cannot start chromedriver");
    }
    // chromedriver gets 20 seconds to start, polled every 50 ms. Connection errors in the meantime
    // only mean it is not listening yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        try {
            // command() unwraps the "value" member, so "ready" is read from the status object
            // itself.
            if (command("GET", "/status").value("ready", false)) {
                break;
            }
        } catch (const std::exception&) {
            // not listening yet
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("chromedriver did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    nlohmann::json arguments = {
        "--headless=new",
        "--disable-gpu",
        "--no-first-run",
        "--disable-extensions",
        "--disable-background-networking",
        "--disable-sync",
        "--disable-component-update",
        "--user-data-dir=" + (home_.path() / "profile").string(),
        "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    // geteuid() is 0 when the process runs as root.
    if (::geteuid() == 0) {
        arguments.push_back("--no-sandbox");  // Chromium's sandbox refuses to run as root
    }
    // Logging of browser entries at level ALL is what lets consoleEntries see every console level.
    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", arguments}}},
            {"goog:loggingPrefs", {{"browser", "ALL"}}}}}}}};
    // The session id comes from the unwrapped value of the new-session reply.
    session_ = command("POST", "/session", capabilities).at("sessionId").get<std::string>();
    // The emulated device metrics are set to the constructor's size, not in mobile mode.
    setViewport(width, height, false);
}

// Errors from deleting the session are swallowed, so the destructor never throws. driver_ is
// positive only in the parent after a successful fork.
WebDriver::~WebDriver() {
    try {
        if (!session_.empty()) {
            command("DELETE", "/session/" + session_);
        }
    } catch (const std::exception&) {
        // the driver is killed below either way
    }
    if (driver_ > 0) {
        ::kill(driver_, SIGTERM);
        ::waitpid(driver_, nullptr, 0);
    }
}

// Each call makes its own io_context and connection, speaks HTTP/1.1 and sends a JSON body only
// when one is given. prepare_payload sets the Content-Length.
nlohmann::json WebDriver::command(const std::string& method, const std::string& path,
                                  const nlohmann::json& body) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.expires_after(kCommandLimit);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> request(http::string_to_verb(method), path, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    request.set(http::field::content_type, "application/json");
    if (!body.is_null()) {
        request.body() = body.dump();
    }
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const nlohmann::json reply = nlohmann::json::parse(response.body());
    // WebDriver wraps results, errors included, in "value". A reply without it is used whole.
    const nlohmann::json& value = reply.contains("value") ? reply.at("value") : reply;
    if (response.result_int() != 200) {
        throw std::runtime_error("WebDriver " + method + " " + path + ": " + value.dump());
    }
    // A null result becomes an empty object. waitFor therefore treats a script that returns
    // nothing as not yet true.
    return value.is_null() ? nlohmann::json::object() : value;
}

nlohmann::json WebDriver::session(const std::string& method, const std::string& path,
                                  const nlohmann::json& body) {
    // Every session command is prefixed with the id of the one session this object opened.
    return command(method, "/session/" + session_ + path, body);
}

void WebDriver::navigate(const std::string& url) {
    session("POST", "/url", {{"url", url}});
}

nlohmann::json WebDriver::execute(const std::string& script, const nlohmann::json& arguments) {
    return session("POST", "/execute/sync", {{"script", script}, {"args", arguments}});
}

// The script runs at least once even with a zero limit. It is then retried every 20 ms, and only a
// boolean true ends the wait with success. Errors thrown by the script are passed on, not retried.
bool WebDriver::waitFor(const std::string& script, std::chrono::milliseconds limit,
                        const nlohmann::json& arguments) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const nlohmann::json result = execute(script, arguments);
        if (result.is_boolean() && result.get<bool>()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void WebDriver::click(const std::string& cssSelector) {
    // Finds the first element matching the selector. The reply is an object with a single member,
    // the element reference, whose value is taken without depending on its key name.
    const nlohmann::json element =
        session("POST", "/element", {{"using", "css selector"}, {"value", cssSelector}});
    const std::string id = element.begin().value().get<std::string>();
    session("POST", "/element/" + id + "/click", nlohmann::json::object());
}

void WebDriver::pressKey(const std::string& key) {
    // One key input source that presses and releases the given key.
    const nlohmann::json actions = {
        {"actions",
         {{{"type", "key"},
           {"id", "keyboard"},
           {"actions",
            {{{"type", "keyDown"}, {"value", key}}, {{"type", "keyUp"}, {"value", key}}}}}}}};
    session("POST", "/actions", actions);
}

void WebDriver::setViewport(int width, int height, bool mobile) {
    // Sent to Chromium's DevTools protocol through chromedriver's goog/cdp endpoint.
    session(
        "POST", "/goog/cdp/execute",
        {{"cmd", "Emulation.setDeviceMetricsOverride"},
         {"params",
          {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}}}});
}

void WebDriver::screenshot(const std::filesystem::path& file) {
    // The screenshot arrives as base64 text and is written out as binary PNG bytes, creating the
    // directory first.
    const std::string png = decodeBase64(session("GET", "/screenshot").get<std::string>());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png;
}

std::vector<ConsoleEntry> WebDriver::consoleEntries() {
    std::vector<ConsoleEntry> entries;
    // Fields missing from an entry become empty strings.
    for (const nlohmann::json& entry : session("POST", "/se/log", {{"type", "browser"}})) {
        entries.push_back({entry.value("level", ""), entry.value("message", "")});
    }
    return entries;
}

}  // namespace karvel::service::server::testing
