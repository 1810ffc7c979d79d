#include <gtest/gtest.h>

#include <atomic>
#include <future>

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
        started.get_future().wait();  // the only thread is busy
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_EQ(pool.queued(), 2U);
        EXPECT_FALSE(pool.trySubmit([&] { ran += 100; })) << "a third job was queued";
        release.set_value();
    }
    EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace karvel::service::server
