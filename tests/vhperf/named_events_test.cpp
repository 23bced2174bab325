// Named events of the Win32 facade and the native calls beneath it: one
// namespace for every process of a machine, kinds, life time, rights, and
// waits on the virtual clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "machine/process.h"
#include "temp_machine.h"
#include "machine/named_objects.h"
#include "nt/ntapi.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

// A minute in the clock's 100-ns ticks: 60 × 10,000,000.
constexpr std::int64_t kMinute = 60 * 10'000'000LL;

// What another process of the machine does to an event.
void SetFromOutside(const std::filesystem::path& machineDir, std::u16string_view name) {
  std::unique_ptr<vh::NamedObjectHold> event;
  // Goes through the machine's named-object store directly, not the Win32 calls, as another
  // process of the machine would; when the open fails nothing is set and the waiting test fails on
  // its own check.
  if (vh::NamedObjectStore(machineDir).Open(name, vh::NamedObjectType::Event, event) == STATUS_SUCCESS) {
    event->Change([](vh::NamedObjectState& state) { state.signalled = true; });
  }
}

class NamedEvents : public ::testing::Test {
 protected:
  // On the virtual clock, waits move Now forward instead of sleeping, which the timing tests below
  // read back.
  NamedEvents() { machine_.Attach(vh::ClockKind::Virtual); }

  std::int64_t Now() const { return vh::Process::Current().clock().Now(); }

  // Runs action in a child process that ends without closing anything.
  template <typename Action>
  void InChild(Action action) {
    // A failed fork ends only InChild through ASSERT_GE; the test body goes on.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child leaves through _exit, which skips destructors and atexit handlers, so its
      // handles stay open and the parent's test state is not torn down twice; a failure inside
      // action still exits 0 unless action exits itself.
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
      // allDone comes last in the && so every child is waited for even after one has failed.
      allDone = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allDone;
    }
    children_.clear();
    return allDone;
  }
  // Reaps any children a test left behind, ignoring their statuses.
  ~NamedEvents() override { ReapChildren(); }

  TempMachine machine_;
  std::vector<pid_t> children_;
};

TEST_F(NamedEvents, ASecondCreateOpensTheSameEventAndSaysItExisted) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Shared");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The second create asks for auto-reset and signalled but gets the existing manual-reset,
  // unsignalled event.
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Shared");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The existing event keeps its kind and state.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // A manual-reset event stays signalled, so a second zero wait passes as well.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
}

TEST_F(NamedEvents, AnAutoResetEventLetsOneWaitThroughPerSignal) {
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, u"Turnstile");
  // The first wait takes the initial signal, leaving the auto-reset event unsignalled.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  SetEvent(event);
  // The reset undoes the set before anyone waits, so no wait gets through.
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(NamedEvents, AnEventEndsWithItsLastHandle) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Passing");
  HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Passing");
  ASSERT_NE(b, nullptr);
  // Closing the creator's handle does not end the event while b still holds it.
  CloseHandle(a);
  HANDLE c = OpenEventW(SYNCHRONIZE, FALSE, u"Passing");
  EXPECT_NE(c, nullptr);
  CloseHandle(c);
  CloseHandle(b);
  // After the last handle closes the name is gone.
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Passing"), nullptr);
}

TEST_F(NamedEvents, EveryProcessOfTheMachineSeesTheSameEvents) {
  HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"Across");
  InChild([&] { SetFromOutside(machine_.dir(), u"Across"); });
  // Reaping first guarantees the child's set has happened before the zero wait.
  ReapChildren();
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
}

TEST_F(NamedEvents, TheEventsOfAProcessThatDiesGoWithIt) {
  InChild([&] {
    std::unique_ptr<vh::NamedObjectHold> event;
    const NTSTATUS made = vh::NamedObjectStore(machine_.dir())
                              .Create(u"Orphan", vh::NamedObjectState{vh::NamedObjectType::Event, true, true}, false,
                                      event);
    // Ends with the handle still open, as a crash would.
    ::_exit(made == STATUS_SUCCESS && event ? 0 : 1);
  });
  ASSERT_TRUE(ReapChildren()) << "the child did not create the event";
  // The child exited with its handle open, yet the event is gone.
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Orphan"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"Orphan");
  // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS, and an unsignalled state, show a fresh event
  // rather than the child's signalled one.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

TEST_F(NamedEvents, AWaitOnTheVirtualClockTimesOutWithoutWaiting) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Quiet");
  EXPECT_EQ(WaitForSingleObject(event, 25), WAIT_TIMEOUT);
  // A 25 ms timeout is 25 × 10,000 = 250,000 ticks, and the virtual clock moves by exactly that.
  EXPECT_EQ(Now(), 25 * 10'000);
}

TEST_F(NamedEvents, AnotherProcessCanEndALongWaitOnTheVirtualClock) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Release");
  InChild([&] {
    // The child sleeps on the real clock, so the parent is already waiting when the set comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetFromOutside(machine_.dir(), u"Release");
  });
  EXPECT_EQ(WaitForSingleObject(event, 600'000), WAIT_OBJECT_0);
  // The wait allows 600,000 ms, which is ten minutes; Now short of that shows the outside set
  // ended it, not the timeout.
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
  // A successful create leaves ERROR_SUCCESS, so every case checks the error code as well as the
  // handle.
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// A slash or colon is an ordinary character; a backslash is accepted only after the Global prefix,
// and any other gives ERROR_PATH_NOT_FOUND.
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
  // SYNCHRONIZE alone lacks EVENT_MODIFY_STATE, which setting needs.
  EXPECT_FALSE(SetEvent(waiter));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The native attributes of an object name.
class NativeName {
 public:
  // UNICODE_STRING lengths are in bytes, two per char16_t and no terminator:
  // "\BaseNamedObjects\Both" has 22 characters, so 44.
  NativeName(const char16_t* name, ULONG attributes) : text_(name) {
    string_ = UNICODE_STRING{static_cast<USHORT>(text_.size() * 2), static_cast<USHORT>(text_.size() * 2),
                             text_.data()};
    // attributes_ points at string_, and string_ points into text_, so the object must stay in
    // place while the pointer from get() is in use.
    InitializeObjectAttributes(&attributes_, &string_, attributes, nullptr, nullptr);
  }
  POBJECT_ATTRIBUTES get() { return &attributes_; }

 private:
  std::u16string text_;
  UNICODE_STRING string_{};
  OBJECT_ATTRIBUTES attributes_{};
};

TEST_F(NamedEvents, TheNativeCallsShareTheEventsOfTheWin32Calls) {
  // Win32 names live under \BaseNamedObjects, so this is the event OpenEventW calls "Both".
  NativeName name(u"\\BaseNamedObjects\\Both", OBJ_OPENIF);
  HANDLE native = nullptr;
  ASSERT_EQ(NtCreateEvent(&native, EVENT_ALL_ACCESS, name.get(), NotificationEvent, FALSE), STATUS_SUCCESS);
  HANDLE again = nullptr;
  // With OBJ_OPENIF the second create opens the existing notification event, unsignalled, ignoring
  // the kind and state it asked for.
  EXPECT_EQ(NtCreateEvent(&again, EVENT_ALL_ACCESS, name.get(), SynchronizationEvent, TRUE),
            STATUS_OBJECT_NAME_EXISTS);
  HANDLE win32 = OpenEventW(SYNCHRONIZE, FALSE, u"Both");
  ASSERT_NE(win32, nullptr);
  EXPECT_EQ(WaitForSingleObject(win32, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_EQ(NtSetEvent(again, &previous), STATUS_SUCCESS);
  // previous reports the state before the set: 0, unsignalled.
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(WaitForSingleObject(win32, 0), WAIT_OBJECT_0);
  HANDLE opened = nullptr;
  NativeName plain(u"\\BaseNamedObjects\\Both", 0);
  ASSERT_EQ(NtOpenEvent(&opened, EVENT_ALL_ACCESS, plain.get()), STATUS_SUCCESS);
  // A plain open of the same name clears the event seen through the Win32 handle.
  EXPECT_EQ(NtClearEvent(opened), STATUS_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(win32, 0), WAIT_TIMEOUT);
}

struct NativeNameCase {
  const char* title;
  const char16_t* name;
  ULONG attributes;
  NTSTATUS create;
  NTSTATUS open;
};

class NativeEventNames : public NamedEvents, public ::testing::WithParamInterface<NativeNameCase> {};

// "Taken" exists before each case.
TEST_P(NativeEventNames, GiveTheSystemsStatuses) {
  // Created again for each case, because each case runs in a fresh fixture and machine.
  ASSERT_NE(CreateEventW(nullptr, TRUE, FALSE, u"Taken"), nullptr);
  const NativeNameCase& c = GetParam();
  NativeName name(c.name, c.attributes);
  HANDLE created = nullptr;
  EXPECT_EQ(NtCreateEvent(&created, EVENT_ALL_ACCESS, name.get(), NotificationEvent, FALSE), c.create);
  HANDLE opened = nullptr;
  EXPECT_EQ(NtOpenEvent(&opened, SYNCHRONIZE, name.get()), c.open);
}

// Global under \BaseNamedObjects leads back to the same directory; an unknown directory or
// subdirectory gives path-not-found for both calls, and a name that stops at the directory is
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Names, NativeEventNames,
    ::testing::Values(
        NativeNameCase{"New", u"\\BaseNamedObjects\\Fresh", 0, STATUS_SUCCESS, STATUS_SUCCESS},
        NativeNameCase{"TakenWithoutOpenIf", u"\\BaseNamedObjects\\Taken", 0, STATUS_OBJECT_NAME_COLLISION,
                       STATUS_SUCCESS},
        NativeNameCase{"TakenWithOpenIf", u"\\BaseNamedObjects\\Taken", OBJ_OPENIF, STATUS_OBJECT_NAME_EXISTS,
                       STATUS_SUCCESS},
        NativeNameCase{"GlobalLink", u"\\BaseNamedObjects\\Global\\Taken", OBJ_OPENIF,
                       STATUS_OBJECT_NAME_EXISTS, STATUS_SUCCESS},
        NativeNameCase{"OtherDirectory", u"\\Elsewhere\\Taken", OBJ_OPENIF, STATUS_OBJECT_PATH_NOT_FOUND,
                       STATUS_OBJECT_PATH_NOT_FOUND},
        NativeNameCase{"NoSuchSubdirectory", u"\\BaseNamedObjects\\Sub\\Taken", OBJ_OPENIF,
                       STATUS_OBJECT_PATH_NOT_FOUND, STATUS_OBJECT_PATH_NOT_FOUND},
        NativeNameCase{"Empty", u"\\BaseNamedObjects\\", OBJ_OPENIF, STATUS_OBJECT_NAME_INVALID,
                       STATUS_OBJECT_NAME_INVALID}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(NamedEvents, OpeningAnEventThatDoesNotExistFailsWithNameNotFound) {
  NativeName name(u"\\BaseNamedObjects\\Missing", 0);
  HANDLE opened = nullptr;
  EXPECT_EQ(NtOpenEvent(&opened, SYNCHRONIZE, name.get()), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Missing"), nullptr);
  // The native STATUS_OBJECT_NAME_NOT_FOUND shows up in Win32 as ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedEvents, EventCallsOnAFileFailAsOnAnotherTypeOfObject) {
  HANDLE file = CreateFileW(u"A:\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A file handle gives the native type mismatch, and through Win32 ERROR_INVALID_HANDLE.
  EXPECT_EQ(NtSetEvent(file, nullptr), STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_FALSE(ResetEvent(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

struct RightsCase {
  const char* title;
  ACCESS_MASK access;
  NTSTATUS set;
  NTSTATUS wait;
};

class EventRights : public NamedEvents, public ::testing::WithParamInterface<RightsCase> {};

// The same rights hold for an unnamed event and a named one.
TEST_P(EventRights, DecideWhatAHandleMayDo) {
  const RightsCase& c = GetParam();
  HANDLE unnamed = nullptr;
  // The unnamed event gets the case's rights at creation; the named one is created with full
  // rights and reopened with the case's rights.
  ASSERT_EQ(NtCreateEvent(&unnamed, c.access, nullptr, NotificationEvent, TRUE), STATUS_SUCCESS);
  ASSERT_NE(CreateEventW(nullptr, TRUE, TRUE, u"Guarded"), nullptr);
  HANDLE named = nullptr;
  NativeName name(u"\\BaseNamedObjects\\Guarded", 0);
  ASSERT_EQ(NtOpenEvent(&named, c.access, name.get()), STATUS_SUCCESS);
  LARGE_INTEGER now{};
  for (HANDLE event : {unnamed, named}) {
    // Both events start signalled and the zero timeout only polls, so the wait's result depends on
    // the rights alone; the wait comes before the set for the same reason.
    EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &now), c.wait);
    EXPECT_EQ(NtSetEvent(event, nullptr), c.set);
  }
}

// EVENT_MODIFY_STATE lets a handle set the event but not wait on it; SYNCHRONIZE is the reverse.
INSTANTIATE_TEST_SUITE_P(
    Rights, EventRights,
    ::testing::Values(RightsCase{"All", EVENT_ALL_ACCESS, STATUS_SUCCESS, STATUS_WAIT_0},
                      RightsCase{"WaitOnly", SYNCHRONIZE, STATUS_ACCESS_DENIED, STATUS_WAIT_0},
                      RightsCase{"ChangeOnly", EVENT_MODIFY_STATE, STATUS_SUCCESS, STATUS_ACCESS_DENIED}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace vhtest
