// The process environment, the screen, privileges and the end of a process.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "machine/process.h"
#include "nt/ntapi.h"
#include "nt/nt_names.h"
#include "nt/process_environment.h"
#include "text/utf.h"

using vh::Process;

namespace {

// The one environment block pair of the process. SetProcessParameters writes into g_peb directly,
// so parameters set before the first NtCurrentTeb call are seen through it.
PEB g_peb{};
TEB g_teb{};

}  // namespace

namespace vh::nt {

void SetProcessParameters(PRTL_USER_PROCESS_PARAMETERS parameters) { g_peb.ProcessParameters = parameters; }

}  // namespace vh::nt

// The self and PEB links are set on the first call only. The heap pointer is refreshed on every
// call, so it follows whichever process is current.
PTEB NtCurrentTeb() {
  if (g_teb.Self == nullptr) {
    g_teb.Self = &g_teb;
    g_teb.ProcessEnvironmentBlock = &g_peb;
  }
  // The heap handle stands for the process heap of the attached machine.
  g_peb.ProcessHeap = &Process::Current().heap();
  return &g_teb;
}

// Turns offsets relative to the parameter block into addresses: a Buffer holding 0x40 becomes the
// block's address plus 0x40. Null fields stay null. The normalized flag makes later calls return
// at once, so no offset is added twice.
PRTL_USER_PROCESS_PARAMETERS RtlNormalizeProcessParams(PRTL_USER_PROCESS_PARAMETERS Parameters) {
  if (Parameters == nullptr || (Parameters->Flags & RTL_USER_PROC_PARAMS_NORMALIZED)) return Parameters;
  auto base = reinterpret_cast<std::uintptr_t>(Parameters);
  auto fix = [base](auto& pointer) {
    if (pointer != nullptr) pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                                base + reinterpret_cast<std::uintptr_t>(pointer));
  };
  fix(Parameters->CurrentDirectory.DosPath.Buffer);
  fix(Parameters->DllPath.Buffer);
  fix(Parameters->ImagePathName.Buffer);
  fix(Parameters->CommandLine.Buffer);
  fix(Parameters->Environment);
  Parameters->Flags |= RTL_USER_PROC_PARAMS_NORMALIZED;
  return Parameters;
}

NTSTATUS NtDisplayString(PUNICODE_STRING String) {
  if (String == nullptr) return STATUS_INVALID_PARAMETER;
  std::string text = vh::Utf16ToUtf8(vh::nt::ToString(String));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return STATUS_SUCCESS;
}

// Only the pseudo-handle of the current process is accepted; any other handle fails without ending
// anything.
NTSTATUS NtTerminateProcess(HANDLE ProcessHandle, NTSTATUS ExitStatus) {
  if (ProcessHandle != NtCurrentProcess()) return STATUS_INVALID_HANDLE;
  Process::Current().End(ExitStatus);
}

// Only the shutdown privilege is modelled, and the third argument is ignored. Enabled receives the
// state from before the change.
NTSTATUS RtlAdjustPrivilege(ULONG Privilege, BOOLEAN Enable, BOOLEAN, BOOLEAN* Enabled) {
  if (Privilege != SE_SHUTDOWN_PRIVILEGE) return STATUS_PRIVILEGE_NOT_HELD;
  Process& process = Process::Current();
  if (Enabled != nullptr) *Enabled = process.shutdownPrivilege() ? 1 : 0;
  process.set_shutdownPrivilege(Enable != 0);
  return STATUS_SUCCESS;
}

// Needs RtlAdjustPrivilege to have enabled the shutdown privilege first. A reboot action ends the
// process with the restart code, and every other action ends it with power-off.
NTSTATUS NtShutdownSystem(SHUTDOWN_ACTION Action) {
  Process& process = Process::Current();
  if (!process.shutdownPrivilege()) return STATUS_PRIVILEGE_NOT_HELD;
  process.End(Action == ShutdownReboot ? vh::kExitRestart : vh::kExitPowerOff);
}

void DbgBreakPoint() {
  // Without a debugger attached the break has nothing to stop in; say so
  // instead of killing the process with a trap.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "TracerPid:" is 10 characters long, so substr(10) is the number after it; a nonzero number
    // means a tracer is attached.
    if (line.rfind("TracerPid:", 0) == 0 && std::stoi(line.substr(10)) != 0) {
      std::raise(SIGTRAP);
      return;
    }
  }
  std::fputs("platform: debug break requested, no debugger attached\n", stderr);
}

// The heap handle argument is ignored: every call uses the current process's heap, the same one
// NtCurrentTeb reports as ProcessHeap.
PVOID RtlAllocateHeap(PVOID, ULONG Flags, SIZE_T Size) {
  return Process::Current().heap().Allocate(Size, (Flags & HEAP_ZERO_MEMORY) != 0);
}

BOOLEAN RtlFreeHeap(PVOID, ULONG, PVOID BaseAddress) {
  return Process::Current().heap().Free(BaseAddress) ? 1 : 0;
}

SIZE_T RtlSizeHeap(PVOID, ULONG, PVOID BaseAddress) { return Process::Current().heap().Size(BaseAddress); }
