// The process's multithreaded apartment: the count of CoInitializeEx calls
// not yet balanced by CoUninitialize, per thread and in all, and the
// runtime that lives while the count is above zero.
#pragma once

#include <memory>

#include "com/runtime.h"

namespace vh::com {

// S_OK for a thread's first entry, S_FALSE for a repeated one.
HRESULT EnterApartment();
// The process's last leave shuts the runtime down.
void LeaveApartment();
// The running runtime; null when COM is not initialised.
std::shared_ptr<Runtime> CurrentRuntime();

}  // namespace vh::com
