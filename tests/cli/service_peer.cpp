// A scriptable stand-in for the product's service, for the tests of
// Varnholt: it serves the service's data-object class on the machine with
// the data exchange Varnholt itself uses, answers the connect with the
// ready notice, sends heartbeats and plays a job. It reports on standard
// output, one line each, what reached it ("block CMD mode M", "read-back",
// "delivered CMD", "job TEXT", ...). Named events of the machine move it on:
// PeerGo releases a held job request, PeerEnd ends the running job. A stop
// is accepted and the job ended at once. It ends when its last object is
// released.
//
//   --no-ready            leave the connect unanswered
//   --no-heartbeat        send no heartbeats
//   --hold C              keep the call that delivers command C waiting until PeerGo
//   --notices             before accepting the job, send volume notices for
//                         its drive and another, an ignored and an unknown command
//   --replace-held        answer the job with a held acceptance that a held
//                         end replaces before the acknowledge
//   --engine-fails        answer the job with the engine's failure
//   --garble-read-back C  read back a different payload for command C
//   --fail-set-data N     refuse the first N blocks that arrive
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BrkClassFactory.h"
#include "DataBlock.h"
#include "DataIo.h"
#include "ServiceCommands.h"
#include "text/utf.h"
#include "win32/program_entry.h"

namespace {

struct Script {
  bool ready = true;
  bool heartbeat = true;
  DWORD holdCommand = 0;
  bool notices = false;
  bool replaceHeld = false;
  bool engineFails = false;
  DWORD garbleCommand = 0;
  int failSetData = 0;
};

Script gScript;
std::mutex gOutputLock;
std::atomic<bool> gServedOnce{false};
std::atomic<bool> gStopThreads{false};
std::atomic<int> gFailuresLeft{0};
std::mutex gClientLock;
IDataObject* pClient = nullptr;
std::vector<std::thread> gThreads;
std::mutex gThreadsLock;
BYTE gJobPayload[JOB_PAYLOAD_BYTES] = {};  // under gClientLock
// Made before the peer reports itself registered, so a test can set them.
HANDLE hGoEvent = nullptr;
HANDLE hEndEvent = nullptr;

void Report(const char* format, ...) {
  std::lock_guard lock(gOutputLock);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

DWORD BlockCommand(HGLOBAL block, DWORD* mode) {
  DATA_BLOCK_HEADER header{};
  const void* bytes = GlobalLock(block);
  if (bytes == nullptr || GlobalSize(block) < sizeof header) return 0;
  std::memcpy(&header, bytes, sizeof header);
  GlobalUnlock(block);
  *mode = header.AckMode;
  return header.Command;
}

class PeerDataObject final : public BrkDataObject {
 public:
  PeerDataObject() { gServedOnce = true; }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    DWORD mode = 0;
    DWORD command = medium != nullptr && medium->tymed == TYMED_HGLOBAL ? BlockCommand(medium->hGlobal, &mode) : 0;
    if (gFailuresLeft.fetch_sub(1) > 0) {
      Report("refused-call %u", command);
      return E_FAIL;
    }
    Report("block %u mode %u", command, mode);
    return BrkDataObject::SetData(format, medium, release);
  }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    Report("read-back");
    HRESULT hr = BrkDataObject::GetData(format, medium);
    if (hr != S_OK || gScript.garbleCommand == 0) return hr;
    auto* bytes = static_cast<BYTE*>(GlobalLock(medium->hGlobal));
    DATA_BLOCK_HEADER header{};
    std::memcpy(&header, bytes, sizeof header);
    if (header.Command == gScript.garbleCommand && header.DataLength != 0) bytes[sizeof header] ^= 0xFF;
    GlobalUnlock(medium->hGlobal);
    return hr;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink* sink, DWORD* connection) override {
    if (sink == nullptr || connection == nullptr) return E_INVALIDARG;
    Report("advise");
    *connection = 1;
    return S_OK;
  }
};

BrkClassFactory gFactory([]() -> BrkDataObject* { return new (std::nothrow) PeerDataObject(); });

void StartThread(void (*body)()) {
  std::lock_guard lock(gThreadsLock);
  gThreads.emplace_back(body);
}

BOOL SendToClient(DWORD command, const void* payload, DWORD length) {
  std::lock_guard lock(gClientLock);
  if (pClient == nullptr) return FALSE;
  return DataIoClientSetData(command, payload, length, pClient, ACK_MODE_HOLD);
}

void Heartbeats() {
  while (!gStopThreads) {
    SendToClient(CMD_HEARTBEAT, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Waits for PeerEnd, then ends the job.
void JobEnd() {
  while (!gStopThreads) {
    if (WaitForSingleObject(hEndEvent, 5) == WAIT_OBJECT_0) {
      Report("ending job");
      SendToClient(CMD_JOB_ENDED, gJobPayload, JOB_PAYLOAD_BYTES);
      break;
    }
  }
}

void WaitForGo(DWORD command) {
  Report("holding %u", command);
  WaitForSingleObject(hGoEvent, INFINITE);
}

// Notices for the job's drive and for another one, then a command Varnholt
// ignores and one it does not know.
void SendNotices(const BYTE* payload) {
  BYTE other[JOB_PAYLOAD_BYTES] = {};
  std::memcpy(other, payload, JOB_PAYLOAD_BYTES);
  reinterpret_cast<WCHAR*>(other)[JOB_DRIVE_OFFSET / sizeof(WCHAR)] = u'Q';
  SendToClient(CMD_VOLUME_IN_USE, other, JOB_PAYLOAD_BYTES);
  SendToClient(CMD_VOLUME_IN_USE, payload, JOB_PAYLOAD_BYTES);
  SendToClient(CMD_VOLUME_NOT_WRITABLE, payload, JOB_PAYLOAD_BYTES);
  SendToClient(8600, payload, JOB_PAYLOAD_BYTES);
  SendToClient(8999, payload, JOB_PAYLOAD_BYTES);
}

// A held acceptance, then a held end that replaces it, then the acknowledge.
void ReplaceHeld() {
  std::lock_guard lock(gClientLock);
  SetDataMain(CMD_JOB_ACCEPTED, gJobPayload, JOB_PAYLOAD_BYTES, pClient, ACK_MODE_HOLD);
  SetDataMain(CMD_JOB_ENDED, gJobPayload, JOB_PAYLOAD_BYTES, pClient, ACK_MODE_HOLD);
  HGLOBAL copy = DataIoClientGetData(pClient);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(copy));
  DATA_BLOCK_HEADER header{};
  std::memcpy(&header, bytes, sizeof header);
  Report("client holds %u", header.Command);
  GlobalUnlock(copy);
  GlobalFree(copy);
  SetDataMain(CMD_ACKNOWLEDGE, nullptr, 0, pClient, ACK_MODE_HOLD);
}

void Connect(const BYTE* payload, DWORD length) {
  if (length != CONNECT_PAYLOAD_BYTES) return;
  auto classText = reinterpret_cast<const WCHAR*>(payload + CONNECT_CLASS_OFFSET);
  auto computer = reinterpret_cast<const WCHAR*>(payload + CONNECT_COMPUTER_OFFSET);
  Report("connect %s %s", vh::Utf16ToUtf8(classText).c_str(), vh::Utf16ToUtf8(computer).c_str());
  CLSID clientClass{};
  if (FAILED(CLSIDFromString(classText, &clientClass))) return;
  {
    std::lock_guard lock(gClientLock);
    if (!InitializeDataIoClient(clientClass, nullptr, &pClient)) return;
  }
  if (gScript.ready) SendToClient(CMD_READY, nullptr, 0);
  if (gScript.heartbeat) StartThread(Heartbeats);
}

void Job(const BYTE* payload) {
  {
    std::lock_guard lock(gClientLock);
    std::memcpy(gJobPayload, payload, JOB_PAYLOAD_BYTES);
  }
  Report("job %s", vh::Utf16ToUtf8(reinterpret_cast<const WCHAR*>(payload)).c_str());
  if (gScript.notices) SendNotices(payload);
  if (gScript.replaceHeld) return ReplaceHeld();
  if (gScript.engineFails) {
    SendToClient(CMD_ENGINE_FAILED_START, payload, JOB_PAYLOAD_BYTES);
    return;
  }
  SendToClient(CMD_JOB_ACCEPTED, payload, JOB_PAYLOAD_BYTES);
  StartThread(JobEnd);
}

void Disconnect() {
  gStopThreads = true;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(gThreadsLock);
    threads.swap(gThreads);
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(gClientLock);
  if (pClient != nullptr) pClient->Release();
  pClient = nullptr;
}

bool ParseScript(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--no-ready") {
      gScript.ready = false;
    } else if (word == "--no-heartbeat") {
      gScript.heartbeat = false;
    } else if (word == "--hold" && i + 1 < argc) {
      gScript.holdCommand = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--notices") {
      gScript.notices = true;
    } else if (word == "--replace-held") {
      gScript.replaceHeld = true;
    } else if (word == "--engine-fails") {
      gScript.engineFails = true;
    } else if (word == "--garble-read-back" && i + 1 < argc) {
      gScript.garbleCommand = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--fail-set-data" && i + 1 < argc) {
      gScript.failSetData = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "service_peer: unknown word %s\n", word.c_str());
      return false;
    }
  }
  gFailuresLeft = gScript.failSetData;
  return true;
}

}  // namespace

void PostMessageConsole(UINT, DWORD command, HGLOBAL block) {
  Report("delivered %u", command);
  if (command == gScript.holdCommand) WaitForGo(command);
  DATA_BLOCK_HEADER header{};
  const auto* bytes = block != nullptr ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
  if (bytes != nullptr) {
    std::memcpy(&header, bytes, sizeof header);
    if (command == CMD_CONNECT) Connect(bytes + sizeof header, header.DataLength);
    if ((command == CMD_START_JOB) && header.DataLength == JOB_PAYLOAD_BYTES) Job(bytes + sizeof header);
    GlobalUnlock(block);
  }
  if (command == CMD_STOP_JOB) {
    // The stop is accepted and the job ends between two files.
    SendToClient(CMD_JOB_ACCEPTED, gJobPayload, JOB_PAYLOAD_BYTES);
    SendToClient(CMD_JOB_ENDED, gJobPayload, JOB_PAYLOAD_BYTES);
  }
  if (command == CMD_DISCONNECT_BEGIN) Disconnect();
  if (block != nullptr) GlobalFree(block);
}

int program::main(int argc, char* argv[]) {
  if (!ParseScript(argc, argv)) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  hGoEvent = CreateEventW(nullptr, TRUE, FALSE, u"PeerGo");
  hEndEvent = CreateEventW(nullptr, FALSE, FALSE, u"PeerEnd");
  if (hGoEvent == nullptr || hEndEvent == nullptr) return 1;
  if (!InitializeDataIoFor(CLSID_VarnholtService, &gFactory, CLSID_VarnholtDataObject)) return 1;
  Report("registered");
  HANDLE gone = DataObjectsGoneEvent();
  while (!gServedOnce || WaitForSingleObject(gone, 5) != WAIT_OBJECT_0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Disconnect();
  ShutdownDataIo();
  CoUninitialize();
  CloseHandle(hGoEvent);
  CloseHandle(hEndEvent);
  Report("no objects");
  return 0;
}
