/*
 * Hashes streams on worker threads. Start pins each stream to one worker in turn, so its tasks are
 * hashed in the order they were posted. Add and Finish both go through Post, which blocks the
 * caller while the queued bytes would pass the bound. Workers subtract the bytes once hashed and
 * wake a waiting caller. A Finish task follows every earlier piece of its stream on the same
 * queue, so its future is set after them. The destructor sets ending_, and each worker empties its
 * queue before it returns.
 */
#include "digest_pool.h"

#include <algorithm>
#include <span>

#include "sha256.h"

namespace vh::ntfs_check {

// One stream's digest; it stays with one worker, so its pieces are hashed in order.
class DigestPool::Stream {
 public:
  explicit Stream(std::size_t worker) : worker_(worker) {}
  std::size_t worker() const { return worker_; }
  Sha256& digest() { return digest_; }
  std::promise<std::string>& result() { return result_; }

 private:
  std::size_t worker_;
  Sha256 digest_;
  std::promise<std::string> result_;
};

DigestPool::DigestPool(unsigned workers, std::size_t maxWaitingBytes) : maxWaitingBytes_(maxWaitingBytes) {
  // With 8 processors: clamp gives 5, so 4 workers; with 1 processor: clamp gives 2, so 1 worker.
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
  for (unsigned i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Worker>());
  // Threads start only after the vector is filled. Each thread holds a pointer to its own Worker,
  // which its unique_ptr keeps in place.
  for (auto& worker : workers_) worker->thread = std::thread([this, w = worker.get()] { Work(*w); });
}

DigestPool::~DigestPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  for (auto& worker : workers_) worker->ready.notify_one();
  for (auto& worker : workers_) worker->thread.join();
}

std::shared_ptr<DigestPool::Stream> DigestPool::Start() {
  std::lock_guard lock(mutex_);
  auto stream = std::make_shared<Stream>(nextWorker_);
  // Streams go to the workers in turn.
  nextWorker_ = (nextWorker_ + 1) % workers_.size();
  return stream;
}

void DigestPool::Add(const std::shared_ptr<Stream>& stream, std::vector<std::uint8_t> piece) {
  Post(stream, Task{stream, std::move(piece), false});
}

std::future<std::string> DigestPool::Finish(const std::shared_ptr<Stream>& stream) {
  std::future<std::string> result = stream->result().get_future();
  Post(stream, Task{stream, {}, true});
  return result;
}

void DigestPool::Post(const std::shared_ptr<Stream>& stream, Task task) {
  std::unique_lock lock(mutex_);
  // A piece larger than the bound alone still goes through once nothing else waits.
  const auto roomFor = [&] { return waitingBytes_ == 0 || waitingBytes_ + task.piece.size() <= maxWaitingBytes_; };
  while (!roomFor()) {
    waitingForRoom_ = true;
    room_.wait(lock);
  }
  waitingBytes_ += task.piece.size();
  Worker& worker = *workers_[stream->worker()];
  worker.tasks.push_back(std::move(task));
  lock.unlock();
  worker.ready.notify_one();
}

void DigestPool::Work(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    worker.ready.wait(lock, [&] { return ending_ || !worker.tasks.empty(); });
    // A worker returns only once ending_ is set and its queue is empty, so queued tasks are still
    // hashed.
    if (worker.tasks.empty()) return;
    Task task = std::move(worker.tasks.front());
    worker.tasks.pop_front();
    lock.unlock();
    if (task.last) {
      task.stream->result().set_value(task.stream->digest().FinishHex());
    } else {
      task.stream->digest().Update(std::span<const std::uint8_t>(task.piece));
    }
    const std::size_t bytes = task.piece.size();
    // Drops the piece and the stream reference before the lock is taken again.
    task = {};
    lock.lock();
    waitingBytes_ -= bytes;
    // Finish tasks carry no bytes, so they wake no one.
    if (bytes != 0 && waitingForRoom_) {
      waitingForRoom_ = false;
      room_.notify_one();
    }
  }
}

}  // namespace vh::ntfs_check
