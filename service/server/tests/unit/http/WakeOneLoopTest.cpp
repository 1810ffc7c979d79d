#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "WakeOneLoop.h"

namespace karvel::service::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A thread's figure from /proc: its state letter, or how often it gave up the CPU to wait.
std::string taskField(pid_t task, const std::string& name) {
    std::ifstream status("/proc/self/task/" + std::to_string(task) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return {};
}

// A loop on a thread of its own, waiting to accept one connection on its descriptor of a shared
// listening socket.
struct Loop {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::atomic<pid_t> task{0};
    std::atomic<bool> accepted{false};
    std::thread thread;

    Loop(int listening, bool exclusive) {
        acceptor.assign(tcp::v4(), ::dup(listening));
        if (exclusive) {
            EXPECT_TRUE(wakeOneLoopOnly(acceptor.native_handle()));
        }
        acceptor.async_accept(
            [this](const boost::system::error_code& ec, tcp::socket) { accepted = !ec; });
        thread = std::thread([this] {
            task = gettid();
            io.run();
        });
    }
    ~Loop() {
        io.stop();
        thread.join();
    }
    bool sleeping() const { return task != 0 && taskField(task, "State").front() == 'S'; }
    std::string waits() const { return taskField(task, "voluntary_ctxt_switches"); }
};

// Two loops asleep on one listening socket, then one connection: how many of them woke.
int loopsWokenByOneConnection(bool exclusive) {
    asio::io_context setup;
    tcp::acceptor listening(setup, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const auto endpoint = listening.local_endpoint();
    const int descriptor = listening.release();
    int woken = 0;
    {
        Loop first(descriptor, exclusive);
        Loop second(descriptor, exclusive);
        for (int i = 0; i < 200 && !(first.sleeping() && second.sleeping()); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(50ms);  // into the poller's wait, past any first attempt
        const std::string firstWaits = first.waits();
        const std::string secondWaits = second.waits();

        tcp::socket client(setup);
        client.connect(endpoint);
        for (int i = 0; i < 200 && !first.accepted && !second.accepted; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_NE(first.accepted, second.accepted) << "one loop, and only one, takes it";
        std::this_thread::sleep_for(100ms);  // time for a loop woken in vain to wait again
        woken = int(first.waits() != firstWaits) + int(second.waits() != secondWaits);
    }
    ::close(descriptor);
    return woken;
}

TEST(WakeOneLoopTest, ANewConnectionWakesOneWaitingLoopWhereWithoutItEveryLoopWakes) {
    EXPECT_EQ(loopsWokenByOneConnection(true), 1);
    EXPECT_EQ(loopsWokenByOneConnection(false), 2);
}

TEST(WakeOneLoopTest, ADescriptorNoPollerWatchesIsLeftAsItIs) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(wakeOneLoopOnly(descriptor));
    EXPECT_FALSE(wakeOneLoopOnly(-1));
    ::close(descriptor);
}

}  // namespace
}  // namespace karvel::service::server
