/*
 * Reads and writes interface references as a presence byte, then the lender's endpoint, its export
 * number and the interface id. Lending goes through the export table on behalf of the carrying
 * connection. Reading turns the number into a proxy on a connection to that endpoint.
 */
#include "com/interface_marshal.h"

#include "com/proxies.h"
#include "com/runtime.h"

namespace vh::com {

HRESULT MarshalInterface(Runtime& runtime, WireWriter& w, IUnknown* object, REFIID iid,
                         const std::shared_ptr<Connection>& carrier) {
  if (object == nullptr) {
    w.U8(0);
    return S_OK;
  }
  // Only objects of this process are lent, so a reference always names the process that holds the
  // object.
  if (IsProxy(object)) return E_NOTIMPL;
  w.U8(1);
  w.Text(runtime.endpoint());
  w.U64(runtime.exports().Lend(object, iid, carrier.get()));
  w.Guid(iid);
  return S_OK;
}

HRESULT UnmarshalInterface(Runtime& runtime, WireReader& r, const std::shared_ptr<Connection>& carrier, REFIID expected,
                           void** out) {
  *out = nullptr;
  if (r.U8() == 0) return r.ok() ? S_OK : E_UNEXPECTED;
  std::string endpoint = r.Text();
  std::uint64_t objectId = r.U64();
  IID iid = r.Guid();
  // A reference that names this process itself is refused, not resolved to a local object.
  if (!r.ok() || endpoint == runtime.endpoint()) return E_UNEXPECTED;
  // The carrier is reused when its peer is the named endpoint; otherwise the runtime finds or
  // opens a connection there.
  std::shared_ptr<Connection> connection = carrier->peer() == endpoint ? carrier : runtime.Connect(endpoint);
  if (!connection) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  if (iid != expected) {
    // The unwanted reference is given back so the lender's count for this connection does not stay
    // raised.
    connection->SendRelease(objectId);
    return E_NOINTERFACE;
  }
  return MakeProxy(std::move(connection), objectId, iid, out);
}

}  // namespace vh::com
