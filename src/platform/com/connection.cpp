/*
 * Carries calls both ways over one socket: Call registers a waiter and sends, while a reader
 * thread started by Start receives messages. Answers wake their waiters, and hellos, calls and
 * releases go to the events object. When the stream ends, Break fails every waiter and marks later
 * calls, with a status chosen by whether a goodbye was seen. mutex_ guards the shared call state
 * and sendMutex_ keeps whole messages from interleaving.
 */
#include "com/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include "com/comerror.h"
#include "com/local_socket.h"
#include "com/wire.h"

namespace vh::com {
namespace {

// The first byte of every message names its kind.
enum MessageKind : std::uint8_t { kHello = 1, kCall = 2, kAnswer = 3, kRelease = 4, kGoodbye = 5 };

const HRESULT kCallFailed = HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
const HRESULT kServerUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

// Layout: kind, call id, object id, method, one-way byte, then the argument bytes unchanged.
std::vector<std::uint8_t> CallMessage(std::uint64_t callId, std::uint64_t objectId, std::uint32_t method, bool oneWay,
                                      const std::vector<std::uint8_t>& arguments) {
  WireWriter w;
  w.U8(kCall);
  w.U64(callId);
  w.U64(objectId);
  w.U32(method);
  w.U8(oneWay ? 1 : 0);
  std::vector<std::uint8_t> message = w.bytes();
  message.insert(message.end(), arguments.begin(), arguments.end());
  return message;
}

}  // namespace

Connection::Connection(int fd, std::string peer, ConnectionEvents& events)
    : fd_(fd), events_(events), peer_(std::move(peer)) {}

Connection::~Connection() {
  // Only a started reader needs closing and joining; Close makes its receive loop end.
  if (reader_.joinable()) {
    Close();
    reader_.join();
  }
  ::close(fd_);
}

void Connection::Start() {
  reader_ = std::thread([this] { Read(); });
}

void Connection::Join() {
  if (reader_.joinable()) reader_.join();
}

std::string Connection::peer() const {
  std::lock_guard lock(mutex_);
  return peer_;
}

bool Connection::open() const {
  std::lock_guard lock(mutex_);
  return !broken_ && !goodbye_;
}

bool Connection::Send(const std::vector<std::uint8_t>& message) {
  // A separate mutex keeps concurrent senders' messages whole without blocking threads that wait
  // on mutex_.
  std::lock_guard lock(sendMutex_);
  return SendMessage(fd_, message);
}

HRESULT Connection::Call(std::uint64_t objectId, std::uint32_t method, const std::vector<std::uint8_t>& arguments,
                         std::vector<std::uint8_t>& outs) {
  Waiter waiter;
  std::uint64_t callId = 0;
  {
    std::lock_guard lock(mutex_);
    // After a break, new calls fail at once with the status Break stored for later calls.
    if (broken_) return *broken_;
    callId = nextCall_++;
    // The waiter lives on this stack and is registered before sending, so an answer that arrives
    // before the wait begins is not lost.
    waiting_[callId] = &waiter;
  }
  // A failed send leaves the call to the reader, which ends it as it sees
  // the connection go.
  Send(CallMessage(callId, objectId, method, false, arguments));
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return waiter.answered; });
  outs = std::move(waiter.outs);
  return waiter.status;
}

void Connection::Post(std::uint64_t objectId, std::uint32_t method, const std::vector<std::uint8_t>& arguments) {
  // Call id 0 is never registered as a waiter, since call ids start at 1, so nothing waits for an
  // answer to it.
  Send(CallMessage(0, objectId, method, true, arguments));
}

void Connection::Answer(std::uint64_t callId, HRESULT status, const std::vector<std::uint8_t>& outs) {
  WireWriter w;
  w.U8(kAnswer);
  w.U64(callId);
  w.I32(status);
  std::vector<std::uint8_t> message = w.bytes();
  message.insert(message.end(), outs.begin(), outs.end());
  Send(message);
}

void Connection::SendHello(const std::string& self) {
  WireWriter w;
  w.U8(kHello);
  w.Text(self);
  Send(w.bytes());
}

void Connection::SendRelease(std::uint64_t objectId) {
  WireWriter w;
  w.U8(kRelease);
  w.U64(objectId);
  Send(w.bytes());
}

void Connection::Close() {
  {
    std::lock_guard lock(mutex_);
    // Set before the goodbye goes out so that this side's reader, when the stream ends, breaks
    // with RPC_E_DISCONNECTED.
    goodbye_ = true;
  }
  WireWriter w;
  w.U8(kGoodbye);
  Send(w.bytes());
  ::shutdown(fd_, SHUT_RDWR);
}

void Connection::Break(HRESULT waiting, HRESULT later) {
  std::lock_guard lock(mutex_);
  // Stored for later calls; the waiting ones end below with their own status.
  broken_ = later;
  for (auto& [id, waiter] : waiting_) {
    waiter->answered = true;
    waiter->status = waiting;
  }
  waiting_.clear();
  answered_.notify_all();
}

void Connection::Read() {
  std::vector<std::uint8_t> message;
  while (ReceiveMessage(fd_, message)) {
    if (message[0] == kGoodbye) {
      std::lock_guard lock(mutex_);
      goodbye_ = true;
      break;
    }
    Dispatch(message);
  }
  bool said = false;
  {
    std::lock_guard lock(mutex_);
    said = goodbye_;
  }
  // Example: a peer process killed mid-call never sent goodbye, so its waiters get
  // RPC_S_CALL_FAILED and later calls RPC_S_SERVER_UNAVAILABLE.
  if (said) {
    Break(RPC_E_DISCONNECTED, RPC_E_DISCONNECTED);
  } else {
    Break(kCallFailed, kServerUnavailable);
  }
  ::shutdown(fd_, SHUT_RDWR);
  events_.OnClosed(*this);
}

void Connection::Dispatch(const std::vector<std::uint8_t>& message) {
  WireReader r(message);
  switch (r.U8()) {
    case kHello: {
      std::string peer = r.Text();
      {
        std::lock_guard lock(mutex_);
        // Only the first hello on a connection without a known peer is taken; a malformed or
        // repeated one is ignored.
        if (!peer_.empty() || !r.ok()) return;
        peer_ = peer;
      }
      events_.OnHello(shared_from_this());
      return;
    }
    case kCall: {
      IncomingCall call;
      call.callId = r.U64();
      call.objectId = r.U64();
      call.method = r.U32();
      call.oneWay = r.U8() != 0;
      // A truncated call header is dropped without an answer.
      if (!r.ok()) return;
      call.arguments.assign(r.rest().begin(), r.rest().end());
      events_.OnCall(shared_from_this(), std::move(call));
      return;
    }
    case kAnswer: {
      std::uint64_t callId = r.U64();
      HRESULT status = r.I32();
      if (!r.ok()) return;
      std::lock_guard lock(mutex_);
      auto it = waiting_.find(callId);
      // An answer for an id no longer waiting, such as after a break, is ignored.
      if (it == waiting_.end()) return;
      it->second->answered = true;
      it->second->status = status;
      it->second->outs.assign(r.rest().begin(), r.rest().end());
      waiting_.erase(it);
      answered_.notify_all();
      return;
    }
    case kRelease: {
      std::uint64_t objectId = r.U64();
      if (r.ok()) events_.OnRelease(*this, objectId);
      return;
    }
    // Unknown message kinds are ignored.
    default:
      return;
  }
}

}  // namespace vh::com
