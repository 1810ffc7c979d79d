// The log's lines reach standard error whole, all of them, and memory stays bounded when
// standard error stops taking them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogWriter.h"
#include "TempDir.h"
#include "common/text/Concat.h"

namespace karvel::service::server {
namespace {

// Points standard error at `descriptor` until destroyed.
class StderrTo {
public:
    // Keeps a duplicate of the real standard error so the destructor can restore it. Flushing
    // stdio first sends anything already buffered to the old target rather than the file.
    explicit StderrTo(int descriptor) : saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(descriptor, STDERR_FILENO);
    }
    ~StderrTo() {
        // Flushes what logLine still holds, so those lines reach the redirected descriptor before
        // standard error is swapped back.
        flushLog();
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close saved_ a second time.
    StderrTo(const StderrTo&) = delete;
    StderrTo& operator=(const StderrTo&) = delete;

private:
    int saved_;
};

std::string readAll(int descriptor) {
    std::string text;
    char chunk[65536];
    ssize_t got = 0;
    // Stops when read returns 0 (end of file) or -1. On a pipe, the call blocks until every write
    // end is closed.
    while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(LogWriterTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    const testing::TempDir dir;
    const std::string path = (dir.path() / "log").string();
    const int file = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    {
        const StderrTo redirected(file);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            // Each thread writes numbered lines, so any line lost, doubled, split or reordered
            // within one thread shows up below.
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    logLine(common::text::concat("thread ", std::to_string(t), " line ",
                                                 std::to_string(i), "\n"));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    ::lseek(file, 0, SEEK_SET);
    std::istringstream lines(readAll(file));
    ::close(file);
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int thread = -1;
        int number = -1;
        // Requiring both fields catches a line mixed with another thread's text.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
        // The map starts each thread at 0, so every thread's numbers must rise by exactly one.
        EXPECT_EQ(number, next[thread]++) << line;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(LogWriterTest, AStalledStandardErrorCostsDroppedLinesNotUnboundedMemory) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string line(999, 'x');
    // Each line is 1000 bytes with its newline.
    constexpr int kLines = 10'000;  // 10 MB, more than is ever held back
    std::string received;
    std::thread reader;
    {
        const StderrTo redirected(pipeEnds[1]);
        // Nobody reads the pipe yet: it fills, and the log must go on taking lines.
        for (int i = 0; i < kLines; ++i) {
            logLine(line + '\n');
        }
        // The reader starts only after every line was given while nothing read the pipe, so
        // logLine must not have blocked. It starts before StderrTo's destructor flushes, so that
        // flush can drain into the pipe.
        reader = std::thread([&] { received = readAll(pipeEnds[0]); });
    }
    ::close(pipeEnds[1]);
    // The reader reaches end of file only after the destructor's dup2 and the close above drop
    // both write ends.
    reader.join();
    ::close(pipeEnds[0]);
    // Less than everything arrives, so lines were dropped, yet at least 4 MB did arrive. The bound
    // is loose because how much is held back is not fixed here.
    EXPECT_LT(received.size(), std::size_t{kLines} * 1000);
    EXPECT_GE(received.size(), std::size_t{4} * 1000 * 1000);
    // The dropped lines are reported on a line of their own.
    EXPECT_NE(received.find(" log lines dropped: standard error could not keep up\n"),
              std::string::npos);
}

}  // namespace
}  // namespace karvel::service::server
