/*
 * Each pool thread loops in work(), taking jobs from a deque under one mutex and running them
 * outside it. trySubmit appends a job and wakes one thread. The destructor sets stopping_ and
 * wakes every thread, and each thread leaves only once the deque is empty.
 */
#include "WorkerPool.h"

#include <exception>
#include <utility>

namespace karvel::service::server {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queueLimit, FailureReport failed)
    : queueLimit_(queueLimit), failed_(std::move(failed)) {
    threads_.reserve(threads);
    // At least one thread, even for zero, so accepted jobs always get run.
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

bool WorkerPool::trySubmit(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        // Once stopping, nothing new is taken.
        if (stopping_ || jobs_.size() >= queueLimit_) {
            return false;
        }
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

std::size_t WorkerPool::queued() const {
    const std::lock_guard lock(mutex_);
    return jobs_.size();
}

void WorkerPool::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Reached only when stopping with nothing left, so queued jobs still run during
            // shutdown.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, so other threads can take jobs meanwhile.
        run(job);
    }
}

void WorkerPool::run(std::function<void()>& job) const {
    std::string cause;
    try {
        job();
        return;
    } catch (const std::exception& failure) {
        cause = failure.what();
    } catch (...) {
        cause = "an unknown exception";
    }
    job = nullptr;  // what the job holds goes before the report, a session's answer among it
    if (failed_) {
        failed_(cause);
    }
}

}  // namespace karvel::service::server
