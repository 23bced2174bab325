// The COM tests' local server: registers the text data object's class for
// the machine and serves it until its last object is released or a client
// sends "leave"; then revokes the class and uninitialises COM. "die" ends
// the process at once, in the middle of the call that sent it. Started by
// activation (the registry's LocalServer32 names it), with "-Embedding".
// "--exit-at-once" ends it before it registers anything.
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

#include "com/objbase.h"
#include "text_data_object.h"
#include "win32/program_entry.h"

namespace {

class ServerEnd {
 public:
  void Now() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

ServerEnd gEnd;

void Command(const std::string& text) {
  if (text == "die") std::raise(SIGKILL);
  if (text == "leave") gEnd.Now();
}

}  // namespace

int program::main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exit-at-once") == 0) return 0;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  vhtest::com::ObjectCount live([] { gEnd.Now(); });
  vhtest::com::TextClassFactory factory(Command, &live);
  DWORD cookie = 0;
  HRESULT hr =
      CoRegisterClassObject(vhtest::com::kTextClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (SUCCEEDED(hr)) {
    gEnd.Wait();
    CoRevokeClassObject(cookie);
  }
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
