/*
 * Exercises WorkerPool, built from a thread count, a queue bound and an optional callable that
 * receives a description of each exception a job throws. trySubmit returns false instead of
 * waiting when the queue is full, and leaving the pool's scope runs every queued job before the
 * assertions that follow it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "WorkerPool.h"

namespace karvel::service::server {
namespace {

TEST(WorkerPoolTest, AFullQueueRefusesAtOnceAndQueuedJobsRunBeforeTheEnd) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1, 2);
        ASSERT_TRUE(pool.trySubmit([&] {
            started.set_value();
            released.wait();
            ++ran;
        }));
        // Waiting here makes sure the first job has left the queue, so queued() counts only the
        // next two.
        started.get_future().wait();  // the only thread is busy
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_EQ(pool.queued(), 2U);
        // Had this job run, ran would end at 103 instead of 3.
        EXPECT_FALSE(pool.trySubmit([&] { ran += 100; })) << "a third job was queued";
        release.set_value();
    }
    EXPECT_EQ(ran, 3);
}

// A job that throws, out of memory or otherwise, ends itself alone: its cause is reported and
// the same thread runs the next job.
TEST(WorkerPoolTest, AThrowingJobIsReportedAndTheThreadGoesOn) {
    std::mutex mutex;
    std::vector<std::string> causes;
    std::atomic<int> ran{0};
    {
        // Causes are reported from the worker thread, hence the mutex.
        WorkerPool pool(1, 8, [&](const std::string& cause) {
            const std::lock_guard locked(mutex);
            causes.push_back(cause);
        });
        ASSERT_TRUE(pool.trySubmit([] { throw std::bad_alloc(); }));
        ASSERT_TRUE(pool.trySubmit([&] { ++ran; }));
        ASSERT_TRUE(pool.trySubmit([] { throw 42; }));
        ASSERT_TRUE(pool.trySubmit([&] { ++ran; }));
    }
    EXPECT_EQ(ran, 2);
    ASSERT_EQ(causes.size(), 2U);
    EXPECT_EQ(causes[0], std::bad_alloc().what());
    // A thrown value that is not an exception object is described as an unknown exception.
    EXPECT_EQ(causes[1], "an unknown exception");
}

}  // namespace
}  // namespace karvel::service::server
