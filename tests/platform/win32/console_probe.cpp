// A console program for the tests of the Win32 facade across processes:
//   console_probe single-instance NAME   takes the one unit of semaphore NAME
//       as a program that must run alone does: "another instance runs" and
//       exit 2 when the semaphore exists; else "owner", then it holds the
//       unit until the event NAME.release is set.
//   console_probe ctrl true|false|ignore  installs a console-control handler
//       that answers TRUE (or FALSE), says "ready" and waits for an event;
//       then tells its type and whether the handler ran on a thread other
//       than the main thread. With ignore, Ctrl+C is ignored besides.
//   console_probe report SOURCE TEXT...  writes an information event with
//       the texts to the application event log.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "text/utf.h"
#include "win32/program_entry.h"
#include "win32/win32api.h"

namespace {

std::thread::id gMainThread;
std::atomic<long> gEvent{-1};
std::atomic<bool> gOwnThread{false};
BOOL gAnswer = TRUE;

// An event it does not take is left to the system's default end, which the
// main thread must not outrun by telling of the event.
BOOL Handler(DWORD type) {
  if (gAnswer) {
    gOwnThread = std::this_thread::get_id() != gMainThread;
    gEvent = static_cast<long>(type);
  }
  return gAnswer;
}

int SingleInstance(const std::u16string& name) {
  HANDLE existing = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
  if (existing != nullptr) {
    std::puts("another instance runs");
    return 2;
  }
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  if (semaphore == nullptr || WaitForSingleObject(semaphore, 10) != WAIT_OBJECT_0) {
    std::puts("the unit is taken");
    return 3;
  }
  std::puts("owner");
  std::fflush(stdout);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + u".release").c_str());
  if (release == nullptr) return 4;
  // A day of the virtual clock: the test sets the event long before.
  if (WaitForSingleObject(release, 24 * 3600 * 1000) != WAIT_OBJECT_0) return 5;
  ReleaseSemaphore(semaphore, 1, nullptr);
  CloseHandle(semaphore);
  return 0;
}

int Ctrl(const std::string& mode) {
  gMainThread = std::this_thread::get_id();
  gAnswer = mode == "false" ? FALSE : TRUE;
  if (!SetConsoleCtrlHandler(Handler, TRUE)) return 4;
  if (mode == "ignore" && !SetConsoleCtrlHandler(nullptr, TRUE)) return 4;
  std::puts("ready");
  std::fflush(stdout);
  while (gEvent < 0) Sleep(10);
  std::printf("event %ld on %s\n", gEvent.load(), gOwnThread ? "its own thread" : "the main thread");
  return 0;
}

int Report(const std::vector<std::string>& words) {
  HANDLE source = RegisterEventSourceW(nullptr, vh::Utf8ToUtf16(words[0]).c_str());
  if (source == nullptr) return 4;
  std::vector<std::u16string> texts;
  for (std::size_t i = 1; i < words.size(); ++i) texts.push_back(vh::Utf8ToUtf16(words[i]));
  std::vector<LPCWSTR> pointers;
  for (const auto& t : texts) pointers.push_back(t.c_str());
  BOOL written = ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0xC0000019u, nullptr,
                              static_cast<WORD>(pointers.size()), 0, pointers.data(), nullptr);
  DeregisterEventSource(source);
  return written ? 0 : 5;
}

}  // namespace

int program::main(int argc, char* argv[]) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 2 && words[0] == "single-instance") return SingleInstance(vh::Utf8ToUtf16(words[1]));
  if (words.size() == 2 && words[0] == "ctrl") return Ctrl(words[1]);
  if (words.size() >= 2 && words[0] == "report") return Report({words.begin() + 1, words.end()});
  std::fputs("usage: console_probe single-instance NAME | ctrl true|false|ignore | report SOURCE TEXT...\n", stderr);
  return 1;
}
