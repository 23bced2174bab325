/*
 * Keeps one process-wide runtime alive while any thread holds an apartment entry. EnterApartment
 * starts the runtime on the first entry and counts entries per thread and in all. LeaveApartment
 * drops the runtime when the process-wide count falls to zero, and CurrentRuntime hands out a
 * shared reference to it.
 */
#include "com/apartment.h"

#include <mutex>

#include "machine/process.h"

namespace vh::com {
namespace {

std::mutex gMutex;
std::shared_ptr<Runtime> gRuntime;
unsigned gEntries = 0;
thread_local unsigned tEntries = 0;

}  // namespace

HRESULT EnterApartment() {
  std::lock_guard lock(gMutex);
  if (!gRuntime) {
    if (!Process::IsAttached()) return E_UNEXPECTED;
    HRESULT status = S_OK;
    gRuntime = Runtime::Start(Process::Current().machine().dir(), status);
    if (!gRuntime) return status;
  }
  ++gEntries;
  return ++tEntries == 1 ? S_OK : S_FALSE;
}

void LeaveApartment() {
  if (tEntries == 0) return;
  --tEntries;
  std::shared_ptr<Runtime> ending;
  {
    std::lock_guard lock(gMutex);
    // Swapping under the lock lets a later EnterApartment start a fresh runtime while this one
    // shuts down outside the lock.
    if (--gEntries == 0) ending.swap(gRuntime);
  }
  if (ending) ending->Shutdown();
}

std::shared_ptr<Runtime> CurrentRuntime() {
  std::lock_guard lock(gMutex);
  return gRuntime;
}

}  // namespace vh::com
