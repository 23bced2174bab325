/*
 * Sets up each COM test: it attaches the test process to a temporary machine on a virtual clock,
 * writes the text server's command line into that machine's registry as the text class's
 * LocalServer32, and enters the multithreaded apartment. Helpers activate the text class, read the
 * pid that a class's registration file names, and wait for a server child to exit. Teardown
 * uninitialises COM and kills every process named on a pid= line in any registration file. It then
 * reaps the ended children.
 */
#include "com_machine.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "com/guid_text.h"
#include "machine/process.h"
#include "machine/registry_store.h"
#include "text/utf.h"

namespace vhtest::com {

namespace fs = std::filesystem;

ComMachine::ComMachine() {
  machine_.Attach(vh::ClockKind::Virtual);
  SetLocalServer(kTextClass, TextServerCommand());
  // Only S_OK counts, so the destructor calls CoUninitialize only for an initialisation that took.
  initialised_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK;
  EXPECT_TRUE(initialised_);
}

ComMachine::~ComMachine() {
  if (initialised_) CoUninitialize();
  std::error_code ec;
  // The error_code form lets a missing classes folder end the loop instead of throwing from a
  // destructor.
  for (const auto& entry : fs::directory_iterator(dir() / "com" / "classes", ec)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // rfind at position 0 is a prefix test, and substr(4) skips "pid=", so "pid=4711" kills
      // 4711.
      if (line.rfind("pid=", 0) == 0) ::kill(static_cast<pid_t>(std::stol(line.substr(4))), SIGKILL);
    }
  }
  // WNOHANG reaps every child that has already ended without blocking; the loop stops at 0
  // (children still running) or -1 (none left).
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

void ComMachine::SetLocalServer(REFCLSID clsid, const std::u16string& command) {
  vh::Machine& machine = vh::Process::Current().machine();
  // For example, this gives SOFTWARE\Classes\CLSID\<GuidText of clsid>\LocalServer32, whose
  // unnamed default value holds the command.
  std::u16string key = u"SOFTWARE\\Classes\\CLSID\\" + vh::Utf8ToUtf16(vh::com::GuidText(clsid)) + u"\\LocalServer32";
  machine.registry().CreateKey(key).SetValue(u"", REG_SZ, vh::StringData(command));
  machine.SaveRegistry();
}

std::u16string ComMachine::TextServerCommand(const std::u16string& words) {
  std::u16string command = u"\"C:\\Program Files\\Varnholt Tests\\com_text_server.exe\"";
  // With words u"leave" the result is the quoted path, a space, then "leave"; empty words give the
  // quoted path alone.
  return words.empty() ? command : command + u" " + words;
}

IDataObject* ComMachine::CreateText(HRESULT& hr, COSERVERINFO* server) {
  MULTI_QI result = {&IID_IDataObject, nullptr, S_OK};
  hr = CoCreateInstanceEx(kTextClass, nullptr, CLSCTX_SERVER, server, 1, &result);
  if (SUCCEEDED(hr)) {
    // The per-interface status is only checked when the call as a whole succeeded.
    EXPECT_EQ(result.hr, S_OK);
  }
  return static_cast<IDataObject*>(result.pItf);
}

IDataObject* ComMachine::CreateText() {
  HRESULT hr = S_OK;
  IDataObject* object = CreateText(hr);
  EXPECT_EQ(hr, S_OK);
  return object;
}

fs::path ComMachine::RegistrationFile(REFCLSID clsid) const {
  return dir() / "com" / "classes" / vh::com::GuidText(clsid);
}

std::optional<pid_t> ComMachine::RegisteredServer(REFCLSID clsid) const {
  std::ifstream in(RegistrationFile(clsid));
  std::string line;
  while (std::getline(in, line)) {
    // The first pid= line wins; a missing file fails to open, getline fails at once, and the
    // result is nullopt.
    if (line.rfind("pid=", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
  }
  return std::nullopt;
}

void ComMachine::WaitForEnd(pid_t server) {
  int status = 0;
  // This blocks until that child exits; the assertion fails if the pid is not a child of this
  // process.
  ASSERT_EQ(::waitpid(server, &status, 0), server);
}

}  // namespace vhtest::com
