// Stubs: a call that arrived for an object of this process, unpacked,
// made on the object, and its out-values packed for the answer. One
// function per interface that has a proxy; QueryInterface for all.
#pragma once

#include <cstdint>
#include <memory>

#include "com/connection.h"
#include "com/unknwn.h"
#include "com/wire.h"

namespace vh::com {

class Runtime;

// Arguments that do not unpack give RPC_X_BAD_STUB_DATA.
HRESULT InvokeStub(Runtime& runtime, const std::shared_ptr<Connection>& carrier, IUnknown* object, REFIID iid,
                   std::uint32_t method, WireReader& arguments, WireWriter& outs);

}  // namespace vh::com
