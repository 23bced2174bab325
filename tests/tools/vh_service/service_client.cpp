/*
 * Drives the service under test over COM. ServiceTest builds a temporary machine, attaches this
 * process to it read-only and initialises COM. Connect creates the service object, registers a
 * ClientDataObject as its advise sink and sends the connect block. Send passes blocks through
 * sender_, and the service's blocks come back through ClientDataObject::SetData, where receiver_
 * applies the acknowledge handshake before delivered blocks are queued for WaitFor and Commands.
 * MakeVolume records a manifest of a fresh image that ExpectVolumeIntact later verifies.
 */
#include "service_client.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fs/file_system_driver.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "run_program.h"
#include "service_commands.h"
#include "text/utf.h"

namespace vhtest::service {

namespace fs = std::filesystem;
using namespace vh::service;

HRESULT ClientDataObject::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IDataObject || riid == IID_IAdviseSink) {
    // The reference is added before the pointer is handed out, as COM requires of QueryInterface.
    AddRef();
    *out = static_cast<IDataObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ClientDataObject::Release() {
  // The count is copied before a possible delete, so no member is read after the object is gone.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ClientDataObject::GetData(FORMATETC*, STGMEDIUM* medium) {
  HGLOBAL held = receiver_.Held();
  // Only a block held by the receiver's handshake can be fetched; otherwise the call fails.
  if (held == nullptr) return E_FAIL;
  *medium = {};
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = held;
  return S_OK;
}

HRESULT ClientDataObject::SetData(FORMATETC*, STGMEDIUM* medium, BOOL release) {
  // The block is read before the medium can be released, since ReadBlock reads from its hGlobal;
  // an unreadable block returns E_FAIL.
  auto block = ReadBlock(medium->hGlobal);
  if (release) ReleaseStgMedium(medium);
  if (!block) return E_FAIL;
  HRESULT status = S_OK;
  // Receive sets status and returns a block only when the handshake delivers one, for example on
  // an acknowledge of a held block.
  if (auto deliver = receiver_.Receive(*block, status)) {
    std::lock_guard lock(mutex_);
    delivered_.push_back(std::move(*deliver));
    // Notifying under the lock wakes a WaitFor waiting on changed_.
    changed_.notify_all();
  }
  return status;
}

bool ClientDataObject::WaitFor(std::uint32_t command) {
  std::unique_lock lock(mutex_);
  // Waits at most one minute and returns false on timeout; blocks delivered before the call count
  // too, since delivered_ is not cleared here.
  return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
    for (const Block& b : delivered_) {
      if (b.command == command) return true;
    }
    return false;
  });
}

std::vector<std::uint32_t> ClientDataObject::Commands() {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> commands;
  for (const Block& b : delivered_) {
    // Heartbeats are left out so tests can compare exact command sequences.
    if (b.command != kHeartbeat) commands.push_back(b.command);
  }
  return commands;
}

namespace {

vh::MachineConfig Config(vh::OsFlavour os) {
  vh::MachineConfig config;
  config.os = os;
  // A virtual clock and no keyboard.
  config.clock = vh::ClockKind::Virtual;
  config.keyboard = vh::KeyboardKind::None;
  return config;
}

// Writes text as UTF-16LE into a copy at byte offset at, with no terminator: the zeros already in
// the buffer end it. For example, u"A" at 104 sets byte 104 to 0x41 and byte 105 to 0.
Bytes WideAt(Bytes bytes, std::size_t at, const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[at + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return bytes;
}

std::string Manifest(const std::string& image) { return image + ".manifest"; }

}  // namespace

// Drive C is 32 MiB.
ServiceTest::ServiceTest(vh::OsFlavour os) : machine_(Config(os), {{'C', 32 << 20}}) {
  // Read-only, as a console program holds its machine: the service writes the registry.
  vh::Process::Attach(vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly), vh::ClockKind::Virtual,
                      vh::KnownFileSystems());
  // CoUninitialize is called only when this returned S_OK.
  initialised_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK;
  EXPECT_TRUE(initialised_);
}

ServiceTest::~ServiceTest() {
  if (initialised_) CoUninitialize();
  // A service that outlives its test is ended; activation made it a child of this process.
  if (auto pid = RegisteredService()) ::kill(*pid, SIGKILL);
  // Reaps every child that has already ended, without blocking.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  vhtest::TempMachine::Detach();
}

std::string ServiceTest::Tool(const char* path, const std::vector<std::string>& args) {
  // Any exit status other than 0 fails the test; the tool's standard output is returned.
  ProgramResult r = RunProgram(path, args);
  EXPECT_EQ(r.exitStatus, 0) << path << "\n" << r.out << r.err;
  return r.out;
}

void ServiceTest::MakeVolume(Volume volume) {
  volume_ = volume;
  // The old image is removed so create starts fresh; a missing file is not an error for
  // fs::remove.
  fs::remove(image());
  if (volume == Volume::Ntfs) {
    Tool(NTFS_IMAGE_TOOL,
         {"create", image(), "--size", "32M", "--cluster", "4096", "--seed", "7", "--mix", "fragmented"});
    Tool(NTFS_CHECK_TOOL, {"record", image(), Manifest(image())});
  } else {
    Tool(FAT_IMAGE_TOOL,
         {"create", image(), "--fat", volume == Volume::Fat16 ? "16" : "32", "--size", "64M", "--cluster",
          volume == Volume::Fat16 ? "2048" : "512", "--seed", "7", "--mix", "interleaved,directories"});
    Tool(FAT_CHECK_TOOL, {"record", image(), Manifest(image())});
  }
}

void ServiceTest::ExpectVolumeIntact() {
  // The marker the service makes for a job and the run deletes is not a change of the files.
  if (volume_ == Volume::Ntfs) {
    Tool(NTFS_CHECK_TOOL, {"verify", image(), Manifest(image()), "--ignore", "/Zudozeze.dat"});
  } else {
    Tool(FAT_CHECK_TOOL, {"verify", image(), Manifest(image())});
  }
}

Connection ServiceTest::Connect(const std::u16string& computerName) {
  Connection c;
  MULTI_QI result = {&IID_IDataObject, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(kServiceClass, nullptr, CLSCTX_SERVER, nullptr, 1, &result);
  EXPECT_EQ(hr, S_OK);
  c.service = static_cast<IDataObject*>(result.pItf);
  c.own = new ClientDataObject;
  // When creation fails, the Connection still carries its own ClientDataObject but no advise sink
  // is set up.
  if (c.service == nullptr) return c;
  FORMATETC format = {CF_TEXT, nullptr, 0, 0, TYMED_ISTORAGE};
  DWORD cookie = 0;
  IAdviseSink* sink = nullptr;
  c.own->QueryInterface(IID_IAdviseSink, reinterpret_cast<void**>(&sink));
  EXPECT_EQ(c.service->DAdvise(&format, 0, sink, &cookie), S_OK);
  // The reference QueryInterface added is dropped once DAdvise has been given the sink.
  sink->Release();
  // The 730-byte connect block carries the class id text at byte 104 and the computer name at byte
  // 210, each ended by the zeros after it.
  Bytes connect(730, 0);
  connect = WideAt(connect, 104, u"{89D1D671-DC12-11D2-A61F-00600897768C}");
  connect = WideAt(connect, 210, computerName);
  Send(c, kConnect, connect);
  return c;
}

Bytes ServiceTest::JobPayload(const std::u16string& option) {
  return WideAt(Bytes(104, 0), 0, u"\\\\.\\C:\\" + option);
}

void ServiceTest::Send(const Connection& connection, std::uint32_t command, const Bytes& payload) {
  ASSERT_NE(connection.service, nullptr);
  EXPECT_TRUE(sender_.Send(connection.service, command, payload)) << command;
}

void ServiceTest::Disconnect(Connection& connection) {
  Bytes connect(730, 0);
  // Two disconnect blocks with zeroed 730-byte payloads go out before both sides are released.
  Send(connection, kDisconnect, connect);
  Send(connection, kDisconnectLast, connect);
  connection.service->Release();
  connection.own->Release();
  // Resetting the connection leaves no released pointer in it.
  connection = {};
}

std::optional<pid_t> ServiceTest::RegisteredService() const {
  std::ifstream in(machine_.dir() / "com" / "classes" / "{F12FCA3B-35CB-45F1-845D-8C824C505003}");
  std::string line;
  while (std::getline(in, line)) {
    // The service's registration file names its process on a line beginning "pid="; a missing file
    // or line gives nullopt.
    if (line.rfind("pid=", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
  }
  return std::nullopt;
}

std::string ServiceTest::ServiceLog() const {
  std::ifstream in(machine_.dir() / "vh-service.log");
  std::stringstream text;
  text << in.rdbuf();
  // A missing log gives an empty string.
  return text.str();
}

std::vector<std::string> ServiceTest::BootExecute() const {
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly);
  const vh::RegKey* key = machine->registry().FindKey(u"SYSTEM\\CurrentControlSet\\Control\\Session Manager");
  const vh::RegValue* value = key != nullptr ? key->FindValue(u"BootExecute") : nullptr;
  std::vector<std::string> entries;
  if (value == nullptr) return entries;
  // A malformed multi-string value counts as no entries.
  for (const auto& entry : vh::MultiStringEntries(value->data).value_or(std::vector<std::u16string>{})) {
    entries.push_back(vh::Utf16ToUtf8(entry));
  }
  return entries;
}

void ServiceTest::SetAdministrator(bool administrator) {
  // Read-write access is needed to save the changed configuration.
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadWrite);
  vh::MachineConfig config = machine->config();
  config.administrator = administrator;
  machine->SaveConfig(config);
}

void BootTimeJob::ExpectTheNextBootCarriesItOut() {
  ProgramResult boot = RunProgram(MACHINE_COMMAND, {"boot", dir(), "--clock", "virtual", "--keys", "y"});
  EXPECT_EQ(boot.exitStatus, 0) << boot.out << boot.err;
  // The job makes the first boot restart, and the second goes on to the system.
  EXPECT_NE(boot.out.find("--- 2 boots: boot 1 restarted, boot 2 went on to the system"), std::string::npos)
      << boot.out;
  // Afterwards BootExecute holds only the standard autocheck entry.
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"autocheck autochk *"});
  ExpectVolumeIntact();
}

}  // namespace vhtest::service
