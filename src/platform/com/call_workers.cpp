/*
 * Runs submitted jobs on a pool that grows on demand: Submit queues a job and starts a thread when
 * queued jobs outnumber idle workers, and Work takes jobs until Stop sets the flag and joins.
 */
#include "com/call_workers.h"

namespace vh::com {

void CallWorkers::Submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_) {
    threads_.emplace_back([this] { Work(); });
  } else {
    ready_.notify_one();
  }
}

void CallWorkers::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& thread : threads) thread.join();
}

void CallWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // The queue is empty here only when woken by a stop, so queued jobs still drain before a
    // worker exits.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vh::com
