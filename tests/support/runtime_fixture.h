// A test process bound to a fresh machine (virtual clock, drive C: a small
// zero-filled image, A: a folder), with the runtime's globals cleared.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Messages.h"
#include "VolData.h"
#include "temp_machine.h"

namespace vhtest {

inline void ResetRuntimeState() {
  AllocBlock = nullptr;
  dwNumUnits = dwAllocedUnits = 0;
  GlobalAllocCount = GlobalFreeCount = GlobalReAllocCount = 0;
  pCommandLine = nullptr;
  lLogLevel = 0;
  bLogFile = FALSE;
  hLogFile = nullptr;
  bScreenLog = FALSE;
  ClearVolData();
}

// A log file's text after its byte-order mark, as UTF-8 with CR LF kept.
std::string LogFileText(const std::filesystem::path& path);

class RuntimeTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kImageBytes = 1 << 20;

  explicit RuntimeTest(vh::MachineConfig config = {}) : machine_(config, {{'C', kImageBytes}}) {
    machine_.Attach();
    ResetRuntimeState();
  }
  ~RuntimeTest() override {
    TempMachine::Detach();
    ResetRuntimeState();
  }

  // Opens a log file on A: and routes log output to it.
  void OpenLog(const char16_t* name = u"A:\\test.log") {
    hLogFile = InitializeLogFile(name);
    ASSERT_NE(hLogFile, nullptr);
    bLogFile = TRUE;
  }
  // The log's text after its byte-order mark, as UTF-8 with CR LF kept.
  std::string LogText(const std::string& name = "test.log") const;

  TempMachine machine_;
};

}  // namespace vhtest
