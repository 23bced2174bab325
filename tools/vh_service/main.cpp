// VhService: the stand-in of the product's zudozezentation service on a
// machine. Started by `machine service DIR start` it serves until it is told
// to stop (its console is closed); started by COM activation ("-Embedding")
// it ends when its last client has gone and no job runs.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "machine/process.h"
#include "service.h"
#include "service_commands.h"
#include "service_object.h"
#include "win32/console.h"
#include "win32/handles.h"
#include "win32/program_entry.h"
#include "win32/synch.h"

namespace {

vh::service::Service* g_service = nullptr;

BOOL OnConsoleEvent(DWORD) {
  g_service->End();
  return TRUE;
}

}  // namespace

int program::main(int argc, char* argv[]) {
  bool embedding = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-Embedding") == 0 || std::strcmp(argv[i], "/Embedding") == 0) {
      embedding = true;
    } else {
      std::fprintf(stderr, "VhService: unknown word '%s'; the service takes only -Embedding\n", argv[i]);
      return 2;
    }
  }
  // A boot-time program that has ended closes its keyboard pipe; writing to it must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  vh::Process& process = vh::Process::Current();
  std::error_code ec;
  vh::service::Service service({process.machine().dir(),
                                std::filesystem::read_symlink("/proc/self/exe", ec).parent_path(),
                                process.clock().is_virtual() ? "virtual" : "real", embedding});
  g_service = &service;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  // Holding a named object keeps the service's clock in step with the other
  // processes of the machine, so its heartbeat comes at their pace.
  HANDLE running = CreateEventW(nullptr, TRUE, TRUE, u"VhService.Running");
  vh::service::ServiceClassFactory factory(service);
  DWORD cookie = 0;
  HRESULT hr =
      CoRegisterClassObject(vh::service::kServiceClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (SUCCEEDED(hr)) {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    service.Run();
    CoRevokeClassObject(cookie);
  } else {
    std::fprintf(stderr, "VhService: the service's class cannot be registered (0x%08X)\n", static_cast<unsigned>(hr));
  }
  if (running != nullptr) CloseHandle(running);
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
