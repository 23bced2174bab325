// A machine for the COM tests, with the test process attached to it and in
// the multithreaded apartment, and the test server registered in its
// registry as the local server of the text class. Servers that activation
// started are children of the test process: the fixture ends and reaps any
// that are left.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "com/objbase.h"
#include "temp_machine.h"
#include "text_data_object.h"

namespace vhtest::com {

class ComMachine : public ::testing::Test {
 public:
  // The test server's command line as the registry holds it.
  static std::u16string TextServerCommand(const std::u16string& words = u"");

 protected:
  ComMachine();
  ~ComMachine() override;

  // The class's LocalServer32 command line; empty: none.
  void SetLocalServer(REFCLSID clsid, const std::u16string& command);
  // CoCreateInstanceEx for one interface; the status in hr.
  IDataObject* CreateText(HRESULT& hr, COSERVERINFO* server = nullptr);
  IDataObject* CreateText();

  // The process the registration store names for the class; none when no
  // registration file is there.
  std::optional<pid_t> RegisteredServer(REFCLSID clsid) const;
  // Waits until the server (a child of this process) has ended.
  static void WaitForEnd(pid_t server);

  const std::filesystem::path& dir() const { return machine_.dir(); }
  // The class's registration file.
  std::filesystem::path RegistrationFile(REFCLSID clsid) const;

 private:
  TempMachine machine_;
  bool initialised_ = false;
};

}  // namespace vhtest::com
