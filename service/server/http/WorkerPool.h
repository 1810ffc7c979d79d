#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace karvel::service::server {

// A fixed set of threads taking jobs from a bounded queue. A job that finds the queue full is
// refused at once, so that a burst of slow work turns into quick refusals instead of a backlog
// nobody waits for. A job that throws ends itself alone: `failed` is told its cause and the
// thread goes on with the next job.
class WorkerPool {
public:
    using FailureReport = std::function<void(const std::string& cause)>;

    WorkerPool(std::size_t threads, std::size_t queueLimit, FailureReport failed = {});
    // Runs the jobs already queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the queue is full: the job is dropped without running.
    bool trySubmit(std::function<void()> job);
    // Jobs waiting for a thread, not counting those running.
    std::size_t queued() const;

private:
    void work();

    void run(std::function<void()>& job) const;

    const std::size_t queueLimit_;
    const FailureReport failed_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: started once the queue exists
};

}  // namespace karvel::service::server
