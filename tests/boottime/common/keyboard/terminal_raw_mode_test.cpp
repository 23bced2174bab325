// A program reading the terminal keyboard on a pseudo-terminal: the
// terminal is raw while the program waits for a key and its old mode is
// back however the program ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "temp_machine.h"

namespace {

// Guards against a program that never answers; not a measure of speed.
constexpr int kPatienceMs = 30'000;

class TerminalProgram {
 public:
  TerminalProgram() {
    if (::openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
  }

  // Starts the probe as the leader of a session whose controlling terminal
  // is the pseudo-terminal, so that Ctrl+C typed there interrupts it.
  void Start(const vhtest::TempMachine& machine) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe");
    std::string machineDir = machine.dir().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      ::dup2(terminal_, 0);
      ::dup2(out[1], 1);
      ::close(master_);
      ::close(out[0]);
      ::setenv("VH_MACHINE", machineDir.c_str(), 1);
      ::setenv("VH_KEYBOARD", "terminal", 1);
      ::setenv("VH_CLOCK", "real", 1);
      ::execl(KEYBOARD_PROBE, KEYBOARD_PROBE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~TerminalProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    ::close(master_);
    ::close(terminal_);
  }

  // Reads the program's output until it contains the text or ends.
  bool WaitForOutput(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, kPatienceMs) <= 0) return false;
      char bytes[256];
      ssize_t n = ::read(out_, bytes, sizeof bytes);
      if (n <= 0) return false;
      output_.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status, or 128 + the number of the signal that ended it.
  int End() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool Raw() const {
    termios mode{};
    ::tcgetattr(terminal_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
  }
  bool Cooked() const {
    termios mode{};
    ::tcgetattr(terminal_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int terminal_ = -1;
  int out_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

struct Ending {
  const char* name;
  const char* typed;  // keys typed on the terminal
  int signal;         // or a signal sent to the program
  int exitStatus;
  const char* answer;
};

const Ending kEndings[] = {
    {"Y", "y", 0, 0, "answer=3\n"},
    {"N", "n", 0, 0, "answer=4\n"},
    {"Esc", "\x1b", 0, 0, "answer=2\n"},
    {"OtherKey", "k", 0, 0, "answer=5\n"},
    {"CtrlC", "\x03", 0, 128 + SIGINT, ""},
    {"Sigterm", "", SIGTERM, 128 + SIGTERM, ""},
    {"Sighup", "", SIGHUP, 128 + SIGHUP, ""},
};

class TerminalKeyboard : public testing::TestWithParam<Ending> {};

TEST_P(TerminalKeyboard, IsRawWhileWaitingAndRestoredAtTheEnd) {
  const Ending& c = GetParam();
  vhtest::TempMachine machine;
  TerminalProgram program;
  // Read before the start: the program makes the terminal raw at once.
  ASSERT_TRUE(program.Cooked());
  program.Start(machine);
  ASSERT_TRUE(program.WaitForOutput("Press a key\n")) << program.output();
  EXPECT_TRUE(program.Raw());
  if (*c.typed != 0) program.Type(c.typed);
  if (c.signal != 0) program.Signal(c.signal);
  if (*c.answer != 0) {
    ASSERT_TRUE(program.WaitForOutput(c.answer)) << program.output();
  }
  EXPECT_EQ(program.End(), c.exitStatus);
  EXPECT_TRUE(program.Cooked());
}

std::string EndingName(const testing::TestParamInfo<Ending>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P(Endings, TerminalKeyboard, testing::ValuesIn(kEndings), EndingName);

}  // namespace
