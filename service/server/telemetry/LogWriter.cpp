#include "LogWriter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/text/Concat.h"

namespace karvel::service::server {
namespace {

using namespace std::chrono_literals;

// A line waits at most about this long; a batch this large is written at once; beyond this
// much waiting, lines are dropped.
constexpr auto kBatchDelay = 20ms;
constexpr std::size_t kBatchBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxPending = std::size_t{4} * 1024 * 1024;

class LogWriter {
public:
    LogWriter() : thread_([this](const std::stop_token& stop) { run(stop); }) {}
    ~LogWriter() {
        thread_.request_stop();
        thread_.join();
    }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void append(std::string_view line) {
        const std::lock_guard lock(mutex_);
        if (pending_.size() + line.size() > kMaxPending) {
            ++dropped_;
            return;
        }
        const bool wasEmpty = pending_.empty();
        pending_.append(line);
        appended_ += line.size();
        if (wasEmpty) {
            wake_.notify_one();  // once a batch: later lines find the writer awake
        }
    }

    void flush() {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = appended_;
        urgent_ = true;
        wake_.notify_one();
        written_.wait(lock, [&] { return writtenUpTo_ >= target; });
    }

private:
    void run(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, stop, [&] { return !pending_.empty() || dropped_ > 0; });
            if (pending_.empty() && dropped_ == 0) {
                return;  // stopped with nothing left
            }
            wake_.wait_for(lock, stop, kBatchDelay,
                           [&] { return urgent_ || pending_.size() >= kBatchBytes; });
            std::string batch;
            batch.swap(pending_);
            const std::uint64_t dropped = std::exchange(dropped_, 0);
            const std::uint64_t upTo = appended_;
            urgent_ = false;
            lock.unlock();
            if (dropped > 0) {
                batch += common::text::concat("karvel-service: ", std::to_string(dropped),
                                              " log lines dropped: standard error could not "
                                              "keep up\n");
            }
            std::fwrite(batch.data(), 1, batch.size(), stderr);
            lock.lock();
            writtenUpTo_ = upTo;
            written_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable written_;
    std::string pending_;
    std::uint64_t appended_ = 0;     // bytes handed over so far
    std::uint64_t writtenUpTo_ = 0;  // of those, the ones written
    std::uint64_t dropped_ = 0;      // lines dropped since the last batch
    bool urgent_ = false;            // someone waits in flush()
    std::jthread thread_;            // last: runs once the rest exists
};

LogWriter& writer() {
    static LogWriter instance;
    return instance;
}

}  // namespace

void logLine(std::string_view line) {
    writer().append(line);
}

void flushLog() {
    writer().flush();
}

}  // namespace karvel::service::server
