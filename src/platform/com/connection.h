// One connection between two processes of the machine, used both ways: each
// side sends calls on it and answers the other's. A reader thread takes the
// messages off the socket: answers wake the thread that waits for them,
// calls and releases go to the runtime (which runs calls on its worker
// threads, so a callee may call back while its caller waits).
//
// When the peer goes away, the calls still waiting end as on the real
// system: RPC_S_CALL_FAILED when the peer died, RPC_E_DISCONNECTED when it
// said goodbye (it uninitialised COM); later calls get
// RPC_S_SERVER_UNAVAILABLE or RPC_E_DISCONNECTED.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wintypes.h"

namespace vh::com {

class Connection;

// A call that arrived: the object it is for, the method and its arguments.
struct IncomingCall {
  std::uint64_t callId = 0;
  std::uint64_t objectId = 0;
  std::uint32_t method = 0;
  bool oneWay = false;
  std::vector<std::uint8_t> arguments;
};

// What a connection hands to the runtime, on its reader thread.
class ConnectionEvents {
 public:
  virtual void OnHello(const std::shared_ptr<Connection>& connection) = 0;
  virtual void OnCall(const std::shared_ptr<Connection>& connection, IncomingCall call) = 0;
  virtual void OnRelease(const Connection& connection, std::uint64_t objectId) = 0;
  virtual void OnClosed(const Connection& connection) = 0;

 protected:
  ~ConnectionEvents() = default;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // fd: a connected socket, owned from now on. peer: the endpoint at the
  // other end when this side connected; empty until its hello otherwise.
  Connection(int fd, std::string peer, ConnectionEvents& events);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start();
  // Waits for the reader thread, once the connection is closed.
  void Join();

  std::string peer() const;
  // Neither side has ended the connection.
  bool open() const;

  // Sends a call and waits for its answer: the callee's status and its
  // out-values in outs.
  HRESULT Call(std::uint64_t objectId, std::uint32_t method, const std::vector<std::uint8_t>& arguments,
               std::vector<std::uint8_t>& outs);
  // Sends a call nobody waits for.
  void Post(std::uint64_t objectId, std::uint32_t method, const std::vector<std::uint8_t>& arguments);
  void Answer(std::uint64_t callId, HRESULT status, const std::vector<std::uint8_t>& outs);
  void SendHello(const std::string& self);
  void SendRelease(std::uint64_t objectId);
  // Says goodbye and shuts the socket; the reader thread then ends.
  void Close();

 private:
  struct Waiter {
    bool answered = false;
    HRESULT status = 0;
    std::vector<std::uint8_t> outs;
  };

  void Read();
  void Dispatch(const std::vector<std::uint8_t>& message);
  bool Send(const std::vector<std::uint8_t>& message);
  // Ends every waiting call, and answers every later one, with the status.
  void Break(HRESULT waiting, HRESULT later);

  const int fd_;
  ConnectionEvents& events_;
  std::thread reader_;
  std::mutex sendMutex_;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::string peer_;
  std::map<std::uint64_t, Waiter*> waiting_;
  std::uint64_t nextCall_ = 1;
  bool goodbye_ = false;
  std::optional<HRESULT> broken_;
};

}  // namespace vh::com
