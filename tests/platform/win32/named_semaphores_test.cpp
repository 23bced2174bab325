// Named semaphores of the Win32 facade: counts and limits in one process,
// one unit shared by the processes of a machine, and one namespace with the
// named events.
#include <gtest/gtest.h>

#include <csignal>

#include "run_program.h"
#include "started_program.h"
#include "temp_machine.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

class NamedSemaphores : public ::testing::Test {
 protected:
  // Every test attaches this process to the machine on the virtual clock; the probes started below
  // get the same folder and clock from Environment.
  NamedSemaphores() { machine_.Attach(vh::ClockKind::Virtual); }

  std::map<std::string, std::string> Environment() const {
    return {{"VH_MACHINE", machine_.dir().string()}, {"VH_CLOCK", "virtual"}};
  }

  TempMachine machine_;
};

TEST_F(NamedSemaphores, CountUnitsUpToTheirMaximum) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, u"Units");
  ASSERT_NE(semaphore, nullptr);
  // Initial count 1, maximum 2: the first wait takes the unit, and the next one times out on count
  // 0.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 10), WAIT_TIMEOUT);
  LONG previous = -1;
  // Releasing 2 raises the count from 0 to the maximum 2 and reports 0 as previous; one more unit
  // would pass the maximum and is refused, leaving 2, which the two waits then drain.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST_F(NamedSemaphores, ASecondCreateOpensTheSameSemaphoreWithItsCounts) {
  HANDLE first = CreateSemaphoreW(nullptr, 0, 1, u"Once");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Creating an existing name keeps the first creation's counts: initial 1 and maximum 5 are
  // ignored, so the wait times out on count 0.
  HANDLE second = CreateSemaphoreW(nullptr, 1, 5, u"Once");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(first, 1, nullptr));
  // After the first handle releases one unit the count is at the shared maximum of 1, so the
  // second handle's release fails; both handles name one semaphore.
  EXPECT_FALSE(ReleaseSemaphore(second, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
}

struct BadCounts {
  LONG initial;
  LONG maximum;
};

class SemaphoreCounts : public NamedSemaphores, public ::testing::WithParamInterface<BadCounts> {};

TEST_P(SemaphoreCounts, OutsideTheirRangeAreRefused) {
  EXPECT_EQ(CreateSemaphoreW(nullptr, GetParam().initial, GetParam().maximum, u"Bad"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, u"Bad"), nullptr);
}

// Maximum zero or below, initial below zero, or initial above maximum; a refused create leaves no
// semaphore behind to open.
INSTANTIATE_TEST_SUITE_P(Counts, SemaphoreCounts,
                         ::testing::Values(BadCounts{0, 0}, BadCounts{-1, 1}, BadCounts{2, 1}, BadCounts{0, -3}));

TEST_F(NamedSemaphores, AReleaseOfNothingOrWithoutTheRightIsRefused) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 3, u"Guarded");
  // A release of zero units is refused, and a handle opened with SYNCHRONIZE alone may wait but
  // not release.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE waiter = OpenSemaphoreW(SYNCHRONIZE, FALSE, u"Guarded");
  ASSERT_NE(waiter, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(waiter, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(NamedSemaphores, ShareOneNamespaceWithTheEvents) {
  ASSERT_NE(CreateEventW(nullptr, TRUE, FALSE, u"Taken"), nullptr);
  // An event already holds the name, so creating or opening a semaphore with it fails with
  // ERROR_INVALID_HANDLE, and the same holds the other way round.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, u"Taken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, u"Taken"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_NE(CreateSemaphoreW(nullptr, 1, 1, u"Counted"), nullptr);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Counted"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A person playing another program's events sees only events, and cannot
// take a semaphore's name for one.
TEST_F(NamedSemaphores, AreNoEventsForTheMachineCommand) {
  ASSERT_NE(CreateSemaphoreW(nullptr, 1, 1, u"Counted"), nullptr);
  const std::string dir = machine_.dir().string();
  // The machine tool's event listing leaves out semaphores, so with only a semaphore made it
  // prints nothing.
  EXPECT_EQ(RunProgram(MACHINE_TOOL, {"event", dir, "show"}).out, "");
  ProgramResult create = RunProgram(MACHINE_TOOL, {"event", dir, "create", "Counted"});
  EXPECT_EQ(create.exitStatus, 1);
  EXPECT_EQ(create.err, "machine: Counted names an object that is not an event\n");
}

TEST_F(NamedSemaphores, EventCallsOnASemaphoreFailAsOnAnotherTypeOfObject) {
  // Unnamed objects suffice here; the handle's type alone decides the failure.
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_FALSE(SetEvent(semaphore));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The way a program makes sure it runs alone: the first process holds the
// one unit, a second one finds the semaphore and gives up, and once the
// first has ended the next one is the owner.
TEST_F(NamedSemaphores, OneUnitIsSharedByTheProcessesOfTheMachine) {
  // The release event must exist before the probe starts, since the probe opens it after saying
  // owner and exits with status 4 when it is missing.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"Alone.release");
  ASSERT_NE(release, nullptr);
  StartedProgram first(CONSOLE_PROBE, {"single-instance", "Alone"}, Environment());
  ASSERT_TRUE(first.WaitForLine("owner"));

  ProgramResult second = RunProgram(CONSOLE_PROBE, {"single-instance", "Alone"}, Environment());
  EXPECT_EQ(second.exitStatus, 2);
  EXPECT_EQ(second.out, "another instance runs\n");

  SetEvent(release);
  // Setting the event lets the first probe release its unit, close its handle and exit 0; with no
  // handle left the third probe finds no semaphore and becomes the owner.
  EXPECT_EQ(first.Wait(), 0);
  ProgramResult third = RunProgram(CONSOLE_PROBE, {"single-instance", "Alone"}, Environment());
  EXPECT_EQ(third.exitStatus, 0) << third.out << third.err;
  EXPECT_EQ(third.out, "owner\n");
}

TEST_F(NamedSemaphores, TheUnitOfAProcessThatDiesIsFreeAgain) {
  ASSERT_NE(CreateEventW(nullptr, TRUE, FALSE, u"Crash.release"), nullptr);
  {
    StartedProgram holder(CONSOLE_PROBE, {"single-instance", "Crash"}, Environment());
    ASSERT_TRUE(holder.WaitForLine("owner"));
    // SIGKILL ends the holder without releasing or closing, so the open below failing with
    // ERROR_FILE_NOT_FOUND shows the dead process's handle was dropped and the semaphore went with
    // it.
    holder.Signal(SIGKILL);
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(OpenSemaphoreW(SYNCHRONIZE, FALSE, u"Crash"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace vhtest
