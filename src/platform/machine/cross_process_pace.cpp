/*
 * A single source for the whole process. While Join calls outnumber Leave calls, it offers a due
 * time one virtual second ahead, and each Deliver pauses a real millisecond and moves that time
 * one step on.
 */
#include "machine/cross_process_pace.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "machine/process.h"

namespace vh {

CrossProcessPace& CrossProcessPace::Instance() {
  static CrossProcessPace pace;
  return pace;
}

void CrossProcessPace::Join() {
  ++holders_;
  if (!Process::IsAttached()) return;
  Process& process = Process::Current();
  auto& sources = process.sources();
  if (std::find(sources.begin(), sources.end(), this) == sources.end()) sources.push_back(this);
  // Only the first Join sets the time, so further holders do not push the step back.
  if (!next_) next_ = process.clock().Now() + kStepTicks;
}

void CrossProcessPace::Leave() {
  if (holders_ > 0) --holders_;
  if (holders_ == 0) next_.reset();
}

std::optional<std::int64_t> CrossProcessPace::NextDue() const {
  if (holders_ == 0 || !Process::IsAttached()) return std::nullopt;
  if (!Process::Current().clock().is_virtual()) return std::nullopt;
  return next_;
}

void CrossProcessPace::Deliver(std::int64_t now) {
  std::this_thread::sleep_for(std::chrono::microseconds(kRealPauseMicroseconds));
  next_ = now + kStepTicks;
}

}  // namespace vh
