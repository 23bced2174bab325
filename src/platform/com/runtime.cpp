/*
 * Runs one process's endpoint for calls between processes. It holds a listening socket in the
 * machine's com/ folder and a listener thread that accepts peers of the same user. It also keeps
 * one connection per peer, a worker pool that serves incoming calls, the export table and the
 * class registrations. Calls to object 0 activate a registered class; other numbers are looked up
 * among the exports and passed to stubs. Activation first tries the endpoint the class store
 * names; failing that, it starts the registered local server and polls the store until the class
 * appears. Shutdown stops listening, withdraws registrations, drains the workers and closes the
 * connections, then releases exported and registered objects.
 */
#include "com/runtime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

#include "com/combase.h"
#include "com/interface_marshal.h"
#include "com/interface_methods.h"
#include "com/local_server.h"
#include "com/local_socket.h"
#include "com/stubs.h"
#include "com/wire.h"
#include "win32/winerror.h"

namespace vh::com {
namespace {

// How long an activation waits for a started server to register its class,
// on the host's clock: a server's start is the host's work.
constexpr auto kServerStartLimit = std::chrono::seconds(30);
// Interval between store lookups while a started server comes up.
constexpr auto kServerStartPoll = std::chrono::milliseconds(10);

std::string NewEndpointName() {
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  char name[64];
  // Names join the pid, a serial that counts up in this process and a random word, so runtimes of
  // one process or of a reused pid are unlikely to collide.
  std::snprintf(name, sizeof name, "p%ld-%u%08x.sock", static_cast<long>(::getpid()), serial.fetch_add(1), random());
  return name;
}

}  // namespace

std::shared_ptr<Runtime> Runtime::Start(const std::filesystem::path& machineDir, HRESULT& status) {
  // status starts as ERROR_ACCESS_DENIED, so every early return reports it.
  status = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  int folderFd = OpenComFolder(machineDir);
  if (folderFd < 0) return nullptr;
  std::string endpoint = NewEndpointName();
  int listenFd = ListenAt(folderFd, endpoint);
  int wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (listenFd < 0 || wakeFd < 0) {
    if (listenFd >= 0) ::close(listenFd);
    if (wakeFd >= 0) ::close(wakeFd);
    // RemoveSocket also runs when only eventfd failed, taking away the file ListenAt made.
    RemoveSocket(folderFd, endpoint);
    ::close(folderFd);
    return nullptr;
  }
  std::shared_ptr<Runtime> runtime(new Runtime(machineDir, folderFd, listenFd, wakeFd, endpoint));
  // The thread holds a raw pointer; the destructor runs Shutdown, which joins it, so the thread
  // does not outlive the runtime.
  runtime->listener_ = std::thread([raw = runtime.get()] { raw->Listen(); });
  status = S_OK;
  return runtime;
}

Runtime::Runtime(std::filesystem::path machineDir, int folderFd, int listenFd, int wakeFd, std::string endpoint)
    : machineDir_(std::move(machineDir)),
      folderFd_(folderFd),
      listenFd_(listenFd),
      wakeFd_(wakeFd),
      endpoint_(std::move(endpoint)),
      store_(machineDir_ / "com") {}

Runtime::~Runtime() {
  Shutdown();
  ::close(listenFd_);
  ::close(wakeFd_);
  ::close(folderFd_);
}

void Runtime::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the eventfd, written by Shutdown, ends the loop; a poll error other than EINTR
    // ends it too.
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!PeerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    // An accepted connection starts without a peer name; byPeer_ only learns it in OnHello.
    auto connection = std::make_shared<Connection>(fd, std::string(), *this);
    std::lock_guard lock(mutex_);
    // stopping_ is read under the lock Shutdown sets it with, so no connection is added after
    // Shutdown has copied the list.
    if (stopping_) return;
    connections_.push_back(connection);
    connection->Start();
  }
}

void Runtime::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  std::uint64_t one = 1;
  // If the eventfd write fails, shutting the listening socket down makes poll return instead.
  if (::write(wakeFd_, &one, sizeof one) != sizeof one) ::shutdown(listenFd_, SHUT_RDWR);
  listener_.join();
  // The listener has been joined, so nothing accepts any more; removing the file keeps new peers
  // from reaching this endpoint.
  RemoveSocket(folderFd_, endpoint_);

  // Registrations leave the class store early so activations stop being sent here; their objects
  // are released only at the very end, after every call has finished.
  std::vector<ClassRegistration> registrations = classes_.RemoveAll();
  for (const auto& registration : registrations) store_.Remove(registration.clsid, endpoint_);

  // Calls under way finish and are answered; calls that arrive from now on
  // are refused. Then the goodbyes end what peers still wait for.
  workers_.Stop();
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections = connections_;
    byPeer_.clear();
  }
  // Every connection is closed before any is joined, so each peer gets its goodbye without waiting
  // on the others.
  for (auto& connection : connections) connection->Close();
  for (auto& connection : connections) connection->Join();
  // Exports are cleared after the joins, when no call can still be looking them up.
  exports_.Clear();
  for (const auto& registration : registrations) registration.object->Release();
}

std::shared_ptr<Connection> Runtime::Connect(const std::string& endpoint) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return nullptr;
    auto it = byPeer_.find(endpoint);
    // A cached connection is reused only while it is open; a closed one is replaced below.
    if (it != byPeer_.end() && it->second->open()) return it->second;
  }
  int fd = ConnectTo(folderFd_, endpoint);
  if (fd < 0) return nullptr;
  auto connection = std::make_shared<Connection>(fd, endpoint, *this);
  // The hello goes out before Start and names this endpoint, so the peer's OnHello can record this
  // connection under that name.
  connection->SendHello(endpoint_);
  std::lock_guard lock(mutex_);
  // If Shutdown began during the connect, the new connection is dropped without being started.
  if (stopping_) return nullptr;
  connections_.push_back(connection);
  byPeer_[endpoint] = connection;
  connection->Start();
  return connection;
}

void Runtime::OnHello(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  auto& known = byPeer_[connection->peer()];
  // A known open connection to the same peer is kept; the incoming one is recorded only when none
  // is known or the known one is closed.
  if (!known || !known->open()) known = connection;
}

void Runtime::OnCall(const std::shared_ptr<Connection>& connection, IncomingCall call) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      // One-way calls get no answer, even when they are refused.
      if (!call.oneWay) connection->Answer(call.callId, RPC_E_DISCONNECTED, {});
      return;
    }
  }
  // The call is served on the worker pool; the shared connection and the call are captured by
  // value so they outlive this callback.
  workers_.Submit([this, connection, call = std::move(call)] { Serve(connection, call); });
}

void Runtime::OnRelease(const Connection& connection, std::uint64_t objectId) {
  exports_.GiveBack(objectId, &connection);
}

void Runtime::OnClosed(const Connection& connection) {
  // Everything the peer held is given back before its name is dropped.
  exports_.GiveBackAll(&connection);
  std::lock_guard lock(mutex_);
  auto it = byPeer_.find(connection.peer());
  // The name is erased only while it still maps to this connection, so a newer connection to the
  // same peer keeps its entry.
  if (it != byPeer_.end() && it->second.get() == &connection) byPeer_.erase(it);
}

void Runtime::Serve(const std::shared_ptr<Connection>& carrier, const IncomingCall& call) {
  WireReader args(call.arguments);
  WireWriter outs;
  HRESULT hr = E_NOTIMPL;
  // Object 0 serves only kActivate; any other method on it stays E_NOTIMPL.
  if (call.objectId == method::kRuntimeObject) {
    if (call.method == method::kActivate) hr = ServeActivation(carrier, args, outs);
  } else {
    IID iid{};
    // Find adds a reference, so the object lives through the stub call even if the peer gives its
    // number back meanwhile.
    IUnknown* object = exports_.Find(call.objectId, iid);
    if (object == nullptr) {
      // A number that is no longer lent answers RPC_E_DISCONNECTED.
      hr = RPC_E_DISCONNECTED;
    } else {
      hr = InvokeStub(*this, carrier, object, iid, call.method, args, outs);
      object->Release();
    }
  }
  if (!call.oneWay) carrier->Answer(call.callId, hr, outs.bytes());
}

HRESULT Runtime::ServeActivation(const std::shared_ptr<Connection>& carrier, WireReader& args, WireWriter& outs) {
  CLSID clsid = args.Guid();
  IID iid = args.Guid();
  if (!args.ok()) return E_INVALIDARG;
  void* itf = nullptr;
  // Only classes registered for a local or remote server are made here, with no outer unknown.
  HRESULT hr = classes_.CreateObject(clsid, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, nullptr, iid, &itf);
  if (FAILED(hr)) return hr;
  auto* object = static_cast<IUnknown*>(itf);
  HRESULT marshalled = MarshalInterface(*this, outs, object, iid, carrier);
  // The export table now has its own reference on the object, so the creation reference can go.
  object->Release();
  return FAILED(marshalled) ? marshalled : hr;
}

HRESULT Runtime::ActivateAt(const std::string& endpoint, REFCLSID clsid, REFIID iid, void** out, bool& reached) {
  std::shared_ptr<Connection> connection = Connect(endpoint);
  reached = connection != nullptr;
  // An unreachable endpoint reads as a class not registered; reached false tells the caller to
  // look elsewhere.
  if (!reached) return REGDB_E_CLASSNOTREG;
  WireWriter args;
  args.Guid(clsid);
  args.Guid(iid);
  std::vector<std::uint8_t> outs;
  HRESULT hr = connection->Call(method::kRuntimeObject, method::kActivate, args.bytes(), outs);
  if (FAILED(hr)) return hr;
  WireReader r(outs);
  return UnmarshalInterface(*this, r, connection, iid, out);
}

HRESULT Runtime::ActivateOnMachine(REFCLSID clsid, REFIID iid, void** out) {
  // Held for the whole activation, including any server start and the wait that follows.
  ClassStore::ActivationLock one(machineDir_ / "com");
  bool reached = false;
  if (auto entry = store_.Find(clsid)) {
    HRESULT hr = ActivateAt(entry->endpoint, clsid, iid, out, reached);
    if (reached) return hr;
    // The stored endpoint could not be reached, so its stale entry is removed before a server is
    // started.
    store_.Remove(clsid, entry->endpoint);
  }
  auto command = LocalServerCommand(clsid);
  if (!command) return REGDB_E_CLASSNOTREG;
  pid_t server = 0;
  HRESULT started = StartLocalServer(machineDir_, *command, server);
  if (FAILED(started)) return started;
  // Polls every 10 ms for up to 30 s on the steady clock, looking the class up in the store each
  // pass.
  auto limit = std::chrono::steady_clock::now() + kServerStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    if (auto entry = store_.Find(clsid)) {
      HRESULT hr = ActivateAt(entry->endpoint, clsid, iid, out, reached);
      // A reached endpoint returns its result, failure included; an unreachable one is tried again
      // on the next pass.
      if (reached) return hr;
    }
    // A server that exits before its class can be reached ends the wait early.
    if (LocalServerEnded(server)) return CO_E_SERVER_EXEC_FAILURE;
    std::this_thread::sleep_for(kServerStartPoll);
  }
  return CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace vh::com
