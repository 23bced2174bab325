// The threads incoming calls run on, as the multithreaded apartment runs
// them: any call may run on any of them, several at once. A call never
// waits for a free thread (a callee may call back into its caller while
// the caller's own call is still running), so a new thread starts whenever
// all are busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vh::com {

class CallWorkers {
 public:
  CallWorkers() = default;
  ~CallWorkers() { Stop(); }
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;

  // Runs the job on a worker; dropped once Stop has begun.
  void Submit(std::function<void()> job);
  // Lets the queued and running jobs finish and joins every worker.
  void Stop();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vh::com
