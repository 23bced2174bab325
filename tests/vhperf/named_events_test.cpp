// Named events of the Win32 facade: one namespace for every process of a
// machine, kinds, life time, and waits on the virtual clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "machine/process.h"
#include "temp_machine.h"
#include "win32/named_events.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

constexpr std::int64_t kMinute = 60 * 10'000'000LL;

class NamedEvents : public ::testing::Test {
 protected:
  NamedEvents() { machine_.Attach(vh::ClockKind::Virtual); }

  std::int64_t Now() const { return vh::Process::Current().clock().Now(); }

  // Runs action in a child process that ends without closing anything.
  template <typename Action>
  void InChild(Action action) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      action();
      ::_exit(0);
    }
    children_.push_back(child);
  }
  // True when every child ended with exit status 0.
  bool ReapChildren() {
    bool allDone = true;
    for (pid_t child : children_) {
      int status = 0;
      allDone = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allDone;
    }
    children_.clear();
    return allDone;
  }
  ~NamedEvents() override { ReapChildren(); }

  TempMachine machine_;
  std::vector<pid_t> children_;
};

TEST_F(NamedEvents, ASecondCreateOpensTheSameEventAndSaysItExisted) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Shared");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Shared");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The existing event keeps its kind and state.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
}

TEST_F(NamedEvents, AnAutoResetEventLetsOneWaitThroughPerSignal) {
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, u"Turnstile");
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  SetEvent(event);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(NamedEvents, AnEventEndsWithItsLastHandle) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Passing");
  HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Passing");
  ASSERT_NE(b, nullptr);
  CloseHandle(a);
  HANDLE c = OpenEventW(SYNCHRONIZE, FALSE, u"Passing");
  EXPECT_NE(c, nullptr);
  CloseHandle(c);
  CloseHandle(b);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Passing"), nullptr);
}

TEST_F(NamedEvents, EveryProcessOfTheMachineSeesTheSameEvents) {
  HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"Across");
  InChild([&] {
    DWORD error = 0;
    if (auto event = vh::win32::EventFolder(machine_.dir()).Open(u"Across", EVENT_ALL_ACCESS, error)) event->Set();
  });
  ReapChildren();
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
}

TEST_F(NamedEvents, TheEventsOfAProcessThatDiesGoWithIt) {
  InChild([&] {
    DWORD error = 0;
    bool existed = false;
    auto event = vh::win32::EventFolder(machine_.dir()).Create(u"Orphan", true, true, EVENT_ALL_ACCESS, existed, error);
    // Ends with the handle still open, as a crash would.
    ::_exit(event && !existed ? 0 : 1);
  });
  ASSERT_TRUE(ReapChildren()) << "the child did not create the event";
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Orphan"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"Orphan");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

TEST_F(NamedEvents, AWaitOnTheVirtualClockTimesOutWithoutWaiting) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Quiet");
  EXPECT_EQ(WaitForSingleObject(event, 25), WAIT_TIMEOUT);
  EXPECT_EQ(Now(), 25 * 10'000);
}

TEST_F(NamedEvents, AnotherProcessCanEndALongWaitOnTheVirtualClock) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Release");
  InChild([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DWORD error = 0;
    if (auto e = vh::win32::EventFolder(machine_.dir()).Open(u"Release", EVENT_ALL_ACCESS, error)) e->Set();
  });
  EXPECT_EQ(WaitForSingleObject(event, 600'000), WAIT_OBJECT_0);
  EXPECT_LT(Now(), 10 * kMinute);
}

struct NameCase {
  const char16_t* name;
  DWORD error;
};

class EventNames : public NamedEvents, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EventNames, AreCheckedBeforeUse) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, GetParam().name);
  EXPECT_EQ(event == nullptr, GetParam().error != ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Names, EventNames,
                         ::testing::Values(NameCase{u"Plain", ERROR_SUCCESS},
                                           NameCase{u"With space/and:colon", ERROR_SUCCESS},
                                           NameCase{u".hidden", ERROR_SUCCESS},
                                           NameCase{u"Folder\\Name", ERROR_PATH_NOT_FOUND},
                                           NameCase{u"Global\\Plain", ERROR_SUCCESS}));

TEST_F(NamedEvents, NamesAreCaseSensitiveAndNamespacePrefixesNameTheSameEvent) {
  CreateEventW(nullptr, TRUE, FALSE, u"Engine");
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"ENGINE"), nullptr);
  EXPECT_NE(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\Engine"), nullptr);
  EXPECT_NE(OpenEventW(SYNCHRONIZE, FALSE, u"Local\\Engine"), nullptr);
}

TEST_F(NamedEvents, AHandleWithoutTheRightToChangeTheEventCannotSetIt) {
  CreateEventW(nullptr, TRUE, FALSE, u"Guarded");
  HANDLE waiter = OpenEventW(SYNCHRONIZE, FALSE, u"Guarded");
  EXPECT_FALSE(SetEvent(waiter));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace vhtest
