// Console-control events from the host's signals. A signal handler may do
// next to nothing, so it only writes the signal's number into a pipe; a
// listening thread reads it and starts a thread for the event, which runs
// the program's handlers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/console.h"
#include "win32/status_errors.h"

namespace {

struct SignalEvent {
  int signal;
  DWORD event;
};
// SIGHUP and SIGTERM both arrive as CTRL_CLOSE_EVENT; only these four signals get the pipe
// handler.
constexpr SignalEvent kSignalEvents[] = {
    {SIGINT, CTRL_C_EVENT}, {SIGQUIT, CTRL_BREAK_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}, {SIGTERM, CTRL_CLOSE_EVENT}};

std::mutex gMutex;
std::vector<PHANDLER_ROUTINE> gHandlers;
bool gIgnoreCtrlC = false;
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but write one byte to the pipe. errno is restored
// because the write may change it under the interrupted code.
void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t written = ::write(gSignalPipe[1], &number, 1);
  errno = saved;
}

// Runs on its own thread for each event. The handlers are copied under the lock and called outside
// it, newest first, and the first one to return TRUE ends the event. If none does, the streams are
// flushed by hand because _exit skips that step, and the process ends with 128 plus the signal
// number.
void RunHandlers(int signal) {
  DWORD event = CTRL_C_EVENT;
  for (const SignalEvent& s : kSignalEvents) {
    if (s.signal == signal) event = s.event;
  }
  std::vector<PHANDLER_ROUTINE> handlers;
  {
    std::lock_guard lock(gMutex);
    // The ignore flag suppresses only Ctrl+C; break and close events still reach the handlers.
    if (event == CTRL_C_EVENT && gIgnoreCtrlC) return;
    handlers = gHandlers;
  }
  for (auto handler = handlers.rbegin(); handler != handlers.rend(); ++handler) {
    if ((*handler)(event)) return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(128 + signal);
}

void Listen() {
  for (;;) {
    unsigned char number = 0;
    ssize_t got = ::read(gSignalPipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of file or any error other than an interruption ends the listener for good.
    if (got <= 0) return;
    std::thread(RunHandlers, static_cast<int>(number)).detach();
  }
}

bool StartListening() {
  if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  for (const SignalEvent& s : kSignalEvents) ::sigaction(s.signal, &action, nullptr);
  std::thread(Listen).detach();
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
  // The pipe, the signal actions and the listener are set up once, on the first call. A failure is
  // remembered, so every later call fails as well.
  static const bool listening = StartListening();
  if (!listening) return vh::win32::FailWithError(ERROR_NOT_ENOUGH_MEMORY);
  std::lock_guard lock(gMutex);
  if (HandlerRoutine == nullptr) {
    gIgnoreCtrlC = Add != FALSE;
    return TRUE;
  }
  if (Add) {
    gHandlers.push_back(HandlerRoutine);
    return TRUE;
  }
  // If the handler was added more than once, this removes the most recently added copy.
  auto found = std::find(gHandlers.rbegin(), gHandlers.rend(), HandlerRoutine);
  if (found == gHandlers.rend()) return vh::win32::FailWithError(ERROR_INVALID_PARAMETER);
  gHandlers.erase(std::next(found).base());
  return TRUE;
}
