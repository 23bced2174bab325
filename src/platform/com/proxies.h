// Proxies: objects of this process that stand for an interface of an
// object in another process. Each call becomes a message on the connection
// to that process; the answer's status is the call's result. AddRef and
// Release stay local; the last Release gives the remote reference back.
// Proxies exist for IUnknown, IDataObject and IAdviseSink; class objects do
// not leave their process (activation asks the serving runtime instead).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "com/connection.h"
#include "com/unknwn.h"
#include "com/wire.h"

namespace vh::com {

class ProxyBase {
 public:
  virtual ~ProxyBase() = default;
  ProxyBase(const ProxyBase&) = delete;
  ProxyBase& operator=(const ProxyBase&) = delete;

 protected:
  ProxyBase(std::shared_ptr<Connection> connection, std::uint64_t objectId, REFIID iid)
      : connection_(std::move(connection)), objectId_(objectId), iid_(iid) {}

  ULONG AddProxyReference() { return ++references_; }
  // The remaining count; at 0 the remote reference has been given back.
  ULONG DropProxyReference();
  // QueryInterface of a proxy: its own interface and IUnknown here, others
  // asked of the remote object.
  HRESULT Query(IUnknown* self, REFIID riid, void** out);
  HRESULT Invoke(std::uint32_t method, const WireWriter& arguments, std::vector<std::uint8_t>& outs);
  void Notify(std::uint32_t method, const WireWriter& arguments);
  // The connection the call's interface arguments travel on.
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  std::shared_ptr<Connection> connection_;
  std::uint64_t objectId_;
  IID iid_;
  std::atomic<ULONG> references_{1};
};

// True when the interface pointer is a proxy.
bool IsProxy(IUnknown* object);

// A proxy for the interface iid of the remote object, as that interface's
// pointer, holding one remote reference; E_NOINTERFACE (the reference given
// back) for an interface that has no proxy.
HRESULT MakeProxy(std::shared_ptr<Connection> connection, std::uint64_t objectId, REFIID iid, void** out);

}  // namespace vh::com
