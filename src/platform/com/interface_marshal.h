// Interface pointers on the wire. An object of this process is lent (the
// export table counts the reference for the connection that carries it);
// the receiver gets a proxy that holds that reference and gives it back
// when it is released. A proxy is not passed on to a third process.
#pragma once

#include <memory>

#include "com/connection.h"
#include "com/unknwn.h"
#include "com/wire.h"

namespace vh::com {

class Runtime;

// A null pointer travels as null.
HRESULT MarshalInterface(Runtime& runtime, WireWriter& w, IUnknown* object, REFIID iid,
                         const std::shared_ptr<Connection>& carrier);
// The interface the reference names, as a pointer of that interface; a
// reference to another interface than expected is given back (E_NOINTERFACE).
HRESULT UnmarshalInterface(Runtime& runtime, WireReader& r, const std::shared_ptr<Connection>& carrier, REFIID expected,
                           void** out);

}  // namespace vh::com
