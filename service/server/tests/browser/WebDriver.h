#pragma once

// A headless Chromium driven through chromedriver's WebDriver protocol on a loopback port, for
// the tests of the watch page. The browser trusts the test CA (an NSS database of its own) and
// nothing else; it never leaves loopback.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TempDir.h"

namespace karvel::service::server::testing {

struct ConsoleEntry {
    std::string level;  // "SEVERE" for errors, CSP violations among them
    std::string message;
};

class WebDriver {
public:
    // Starts chromedriver and one browser session whose viewport is `width` x `height`.
    WebDriver(const std::string& caFile, int width, int height);
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    void navigate(const std::string& url);
    // Runs `script` (a function body; its arguments as `arguments`) in the page; gives its
    // return value.
    nlohmann::json execute(const std::string& script,
                           const nlohmann::json& arguments = nlohmann::json::array());
    // Whether `script` returns true within `limit`, asked every 20 ms.
    bool waitFor(const std::string& script, std::chrono::milliseconds limit,
                 const nlohmann::json& arguments = nlohmann::json::array());
    void click(const std::string& cssSelector);
    // Presses and releases one key (a WebDriver key code such as kArrowLeft).
    void pressKey(const std::string& key);
    // Sets the viewport, as a phone's or a desktop's screen.
    void setViewport(int width, int height, bool mobile);
    // The viewport as PNG, written to `file`.
    void screenshot(const std::filesystem::path& file);
    // The console's entries since the last call.
    std::vector<ConsoleEntry> consoleEntries();

    static constexpr const char* kArrowLeft = "\xee\x80\x92";   // U+E012
    static constexpr const char* kArrowRight = "\xee\x80\x94";  // U+E014

private:
    nlohmann::json command(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr);
    nlohmann::json session(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr);

    TempDir home_;
    pid_t driver_ = -1;
    unsigned short port_ = 0;
    std::string session_;
};

}  // namespace karvel::service::server::testing
