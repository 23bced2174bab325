// SHA-256 digests made on worker threads while the caller goes on reading
// the volume: the pieces of one stream are hashed in the order they were
// read, the streams of different files side by side. The bytes waiting to be
// hashed are bounded, so a volume of any size is hashed in bounded memory.
// One thread, the reader, starts, adds to and finishes the streams.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vh::ntfs_check {

class DigestPool {
 public:
  // workers: 0 takes one fewer than the host's processors, at least one and
  // at most four.
  explicit DigestPool(unsigned workers = 0, std::size_t maxWaitingBytes = std::size_t{64} << 20);
  // Hashes what is still waiting, then ends the workers.
  ~DigestPool();
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;

  class Stream;
  // A new stream's digest, fed with Add and closed with Finish.
  std::shared_ptr<Stream> Start();
  // Waits while too many bytes wait to be hashed.
  void Add(const std::shared_ptr<Stream>& stream, std::vector<std::uint8_t> piece);
  // The digest as 64 lower-case hex digits, once every piece is hashed.
  std::future<std::string> Finish(const std::shared_ptr<Stream>& stream);

 private:
  struct Task {
    std::shared_ptr<Stream> stream;
    std::vector<std::uint8_t> piece;
    bool last = false;
  };
  // Each worker is woken only for its own tasks, and the reader only when it
  // waits for room: a volume of many small streams would otherwise wake every
  // thread for every piece.
  struct Worker {
    std::deque<Task> tasks;
    std::condition_variable ready;
    std::thread thread;
  };
  void Post(const std::shared_ptr<Stream>& stream, Task task);
  void Work(Worker& worker);

  std::mutex mutex_;
  std::condition_variable room_;
  bool waitingForRoom_ = false;
  std::size_t maxWaitingBytes_;
  std::size_t waitingBytes_ = 0;
  bool ending_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::size_t nextWorker_ = 0;
};

}  // namespace vh::ntfs_check
