// The product's command-line program's side of the service, for the tests:
// the test process on a machine with a real NTFS or FAT image as C:, a
// client data object that records the service's notices, and the blocks
// the program sends. The service is started by COM activation (it is a
// child of the test process) or by `machine service`.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data_blocks.h"
#include "temp_machine.h"

namespace vhtest::service {

using vh::service::Block;
using vh::service::Bytes;

// A data object that takes the service's blocks through the handshake and
// records each delivered one; it is its own advise sink.
class ClientDataObject final : public IDataObject {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // Waits until the command has come (the commands before it are kept).
  // False when it does not come: a bound only so a fault ends the test.
  bool WaitFor(std::uint32_t command);
  std::vector<std::uint32_t> Commands();

 private:
  std::atomic<ULONG> references_{1};
  vh::service::BlockReceiver receiver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block> delivered_;
};

// One client's connection to the service: its service object and its own.
struct Connection {
  IDataObject* service = nullptr;
  ClientDataObject* own = nullptr;
};

class ServiceTest : public ::testing::Test {
 public:
  enum class Volume { Ntfs, Fat16, Fat32 };

 protected:
  explicit ServiceTest(vh::OsFlavour os = vh::OsFlavour::Nt4);
  ~ServiceTest() override;

  std::string dir() const { return machine_.dir().string(); }
  std::string image() const { return machine_.image('C'); }

  // A fragmented volume made by the project's image makers; its manifest recorded.
  void MakeVolume(Volume volume);
  // Its files intact and the volume consistent, by the independent checker.
  void ExpectVolumeIntact();

  // Activation, DAdvise with the client's own object, the connect block.
  Connection Connect(const std::u16string& computerName = u"VARNHOLT-PC");
  // The job payload: "\\.\C:\" and the option.
  static Bytes JobPayload(const std::u16string& option = u"");
  void Send(const Connection& connection, std::uint32_t command, const Bytes& payload = {});
  // The disconnect blocks, then both objects released.
  void Disconnect(Connection& connection);

  // The service process the machine's registration names.
  std::optional<pid_t> RegisteredService() const;
  std::string ServiceLog() const;
  std::vector<std::string> BootExecute() const;
  // The machine's setting: whether its user is an administrator.
  void SetAdministrator(bool administrator);
  // Runs a tool of the build; its standard output. The test fails unless it ends with 0.
  std::string Tool(const char* path, const std::vector<std::string>& args);

  vhtest::TempMachine machine_;
  Volume volume_ = Volume::Ntfs;

 private:
  vh::service::BlockSender sender_{true};
  bool initialised_ = false;
};

// A boot-time job on an NT 5 system (where the FAT program runs): scheduled
// by the service, carried out by the next boot.
class BootTimeJob : public ServiceTest {
 protected:
  BootTimeJob() : ServiceTest(vh::OsFlavour::Nt5) {}

  // `machine boot` runs the scheduled program, which asks for the restart,
  // then takes its entry out of BootExecute; the volume comes back intact.
  void ExpectTheNextBootCarriesItOut();
};

}  // namespace vhtest::service
