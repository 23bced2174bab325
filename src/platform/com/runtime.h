// The COM runtime of one process, alive from the first CoInitializeEx to
// the last CoUninitialize: its listening socket in the machine folder
// (com/pPID-N.sock), the connections to other processes of the machine,
// the objects it lends, the classes it registered, and the worker threads
// incoming calls run on.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/call_workers.h"
#include "com/class_store.h"
#include "com/class_table.h"
#include "com/connection.h"
#include "com/object_exports.h"
#include "com/wire.h"

namespace vh::com {

class Runtime final : public ConnectionEvents {
 public:
  // The runtime, listening; null with the status when the machine folder
  // cannot hold its socket.
  static std::shared_ptr<Runtime> Start(const std::filesystem::path& machineDir, HRESULT& status);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Stops listening, revokes the classes, lets the calls under way finish,
  // says goodbye on every connection (ending the calls that wait on them)
  // and releases every lent object and class object.
  void Shutdown();

  const std::string& endpoint() const { return endpoint_; }
  ObjectExports& exports() { return exports_; }
  ClassTable& classes() { return classes_; }
  ClassStore& store() { return store_; }

  // A connection to the process listening at the endpoint; null when nobody
  // listens there.
  std::shared_ptr<Connection> Connect(const std::string& endpoint);

  // An object of a class that another process of the machine serves: the
  // process the registration store names, or the class's local server,
  // started and waited for (CO_E_SERVER_EXEC_FAILURE when it ends or does
  // not register the class in time; REGDB_E_CLASSNOTREG when there is none).
  HRESULT ActivateOnMachine(REFCLSID clsid, REFIID iid, void** out);

  void OnHello(const std::shared_ptr<Connection>& connection) override;
  void OnCall(const std::shared_ptr<Connection>& connection, IncomingCall call) override;
  void OnRelease(const Connection& connection, std::uint64_t objectId) override;
  void OnClosed(const Connection& connection) override;

 private:
  Runtime(std::filesystem::path machineDir, int folderFd, int listenFd, int wakeFd, std::string endpoint);

  void Listen();
  void Serve(const std::shared_ptr<Connection>& carrier, const IncomingCall& call);
  // Makes an object of a class this process registered, for the peer.
  HRESULT ServeActivation(const std::shared_ptr<Connection>& carrier, WireReader& args, WireWriter& outs);
  // reached: false when nobody listens at the endpoint.
  HRESULT ActivateAt(const std::string& endpoint, REFCLSID clsid, REFIID iid, void** out, bool& reached);

  const std::filesystem::path machineDir_;
  const int folderFd_;
  const int listenFd_;
  const int wakeFd_;
  const std::string endpoint_;
  ObjectExports exports_;
  ClassTable classes_;
  ClassStore store_;
  CallWorkers workers_;
  std::thread listener_;

  std::mutex mutex_;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<Connection>> byPeer_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace vh::com
