// The keyboard class devices through the native calls: reads stay pending
// until a key arrives, keys typed ahead wait in the device's queue, a key
// press is its make record and then its break record.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/keyboard_setup.h"
#include "machine/process.h"
#include "nt/ntapi.h"
#include "nt/ntkeyboard.h"
#include "temp_machine.h"

namespace {

// Clock ticks in one second. Timeouts are given in it, and Now() readings are compared against
// multiples of it, so 3 * kSecond is the clock three seconds in.
constexpr std::int64_t kSecond = vh::Clock::kTicksPerSecond;
// Used by every Open. GENERIC_READ allows NtReadFile, and SYNCHRONIZE lets a test wait on the
// keyboard handle itself, as Wait(keyboard, 0) does.
constexpr ACCESS_MASK kKeyboardAccess = GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES;

// gtest builds a new fixture object for each test. So each test gets its own TempMachine, attached
// in the constructor and detached in the destructor, and no installed keyboard or open device
// carries over.
class KeyboardDevice : public ::testing::Test {
 protected:
  KeyboardDevice() { machine_.Attach(); }
  ~KeyboardDevice() override { vhtest::TempMachine::Detach(); }

  // An ASSERT inside a void helper returns only from this helper. A rejected script prints the
  // error but the calling test keeps running.
  static void Keys(const std::string& script) {
    std::string error;
    ASSERT_TRUE(vh::InstallKeyboard({vh::KeyboardKind::Script, script}, error)) << error;
  }
  // FILE_OPEN makes a name that does not exist fail instead of being created. OBJ_CASE_INSENSITIVE
  // makes differently cased names reach the same device. Only the returned status is kept; the IO
  // status block is dropped.
  static NTSTATUS Open(const char16_t* name, HANDLE* handle) {
    UNICODE_STRING text;
    RtlInitUnicodeString(&text, name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK iosb{};
    return NtCreateFile(handle, kKeyboardAccess, &attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, 0, FILE_OPEN, 0,
                        nullptr, 0);
  }
  // A synchronization event starts unsignaled and resets when a wait succeeds, so each completed
  // read must signal it again.
  static HANDLE Event() {
    HANDLE event = nullptr;
    NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, FALSE);
    return event;
  }
  // Reads at offset zero with an event and no APC. On STATUS_PENDING the caller's iosb stays
  // untouched until the read completes and signals the event.
  static NTSTATUS Read(HANDLE keyboard, HANDLE event, IO_STATUS_BLOCK* iosb, void* buffer, ULONG length) {
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    return NtReadFile(keyboard, event, nullptr, nullptr, iosb, buffer, length, &offset, nullptr);
  }
  // The tick count is negated because a negative NT timeout is relative. With ticks 0 the call
  // only polls, returning STATUS_TIMEOUT at once if the object is not signaled.
  static NTSTATUS Wait(HANDLE object, std::int64_t ticks) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -ticks;
    return NtWaitForSingleObject(object, FALSE, &timeout);
  }
  static std::int64_t Now() { return vh::Process::Current().clock().Now(); }

  vhtest::TempMachine machine_;
};

// One key press fills two records in this order: the make record, then the break record, both
// carrying the same make code.
void ExpectPress(const KEYBOARD_INPUT_DATA* records, USHORT makeCode) {
  EXPECT_EQ(records[0].MakeCode, makeCode);
  EXPECT_EQ(records[0].Flags, KEY_MAKE);
  EXPECT_EQ(records[1].MakeCode, makeCode);
  EXPECT_EQ(records[1].Flags, KEY_BREAK);
}

TEST_F(KeyboardDevice, PendingReadCompletesOnlyWhenAKeyArrives) {
  Keys("3s:y");
  HANDLE keyboard = nullptr;
  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  HANDLE event = Event();
  IO_STATUS_BLOCK iosb{};
  // Sentinel values that prove the pending read writes nothing into iosb before it completes.
  iosb.Status = 0x1234;
  iosb.Information = 77;
  KEYBOARD_INPUT_DATA records[10] = {};
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  EXPECT_EQ(Wait(event, kSecond), STATUS_TIMEOUT);
  // While its read is pending, the file handle itself is not signaled either.
  EXPECT_EQ(Wait(keyboard, 0), STATUS_TIMEOUT);
  EXPECT_EQ(iosb.Status, 0x1234);
  EXPECT_EQ(iosb.Information, 77u);

  // The wait allows ten seconds, but the script's key arrives at three. That the clock then reads
  // exactly 3 * kSecond shows the wait ended at the key's time.
  EXPECT_EQ(Wait(event, 10 * kSecond), STATUS_WAIT_0);
  EXPECT_EQ(Now(), 3 * kSecond);
  EXPECT_EQ(iosb.Status, STATUS_SUCCESS);
  EXPECT_EQ(iosb.Information, 2 * sizeof(KEYBOARD_INPUT_DATA));
  ExpectPress(records, 0x15);
  // The read returns only the queued records. The rest of the ten-record buffer stays zero.
  EXPECT_EQ(records[2].MakeCode, 0);
  // The handle becomes signaled once its read has completed.
  EXPECT_EQ(Wait(keyboard, 0), STATUS_WAIT_0);
}

TEST_F(KeyboardDevice, KeysTypedAheadCompleteTheReadAtOnce) {
  Keys("0s:esc,0s:n");
  LARGE_INTEGER second;
  second.QuadPart = -kSecond;
  // One second passes before the open, so both time-zero keys are already queued when the read is
  // issued.
  NtDelayExecution(FALSE, &second);
  HANDLE keyboard = nullptr;
  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  HANDLE event = Event();
  IO_STATUS_BLOCK iosb{};
  KEYBOARD_INPUT_DATA records[10] = {};
  // Queued keys complete the read synchronously: two presses make four records, and no
  // STATUS_PENDING is returned.
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_SUCCESS);
  EXPECT_EQ(iosb.Information, 4 * sizeof(KEYBOARD_INPUT_DATA));
  ExpectPress(records, 0x01);
  ExpectPress(records + 2, 0x31);
  // The event is set even though the read did not pend.
  EXPECT_EQ(Wait(event, 0), STATUS_WAIT_0);
}

TEST_F(KeyboardDevice, AReadTakesTheWholeRecordsItHasRoomFor) {
  Keys("0s:q");
  HANDLE keyboard = nullptr;
  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  HANDLE event = Event();
  IO_STATUS_BLOCK iosb{};
  unsigned char bytes[sizeof(KEYBOARD_INPUT_DATA) * 2] = {};
  // A buffer smaller than one record is rejected at once rather than pending.
  EXPECT_EQ(Read(keyboard, event, &iosb, bytes, sizeof(KEYBOARD_INPUT_DATA) - 1), STATUS_BUFFER_TOO_SMALL);
  // Room for one record plus 11 bytes: only one whole record fits, so Information is exactly one
  // record.
  EXPECT_EQ(Read(keyboard, event, &iosb, bytes, sizeof(KEYBOARD_INPUT_DATA) + 11), STATUS_PENDING);
  EXPECT_EQ(Wait(event, kSecond), STATUS_WAIT_0);
  EXPECT_EQ(iosb.Information, sizeof(KEYBOARD_INPUT_DATA));
  KEYBOARD_INPUT_DATA record{};
  std::memcpy(&record, bytes, sizeof(record));
  EXPECT_EQ(record.MakeCode, 0x10);
  EXPECT_EQ(record.Flags, KEY_MAKE);
  // The release waits for the next read.
  EXPECT_EQ(Read(keyboard, event, &iosb, bytes, sizeof(bytes)), STATUS_SUCCESS);
  std::memcpy(&record, bytes, sizeof(record));
  EXPECT_EQ(record.Flags, KEY_BREAK);
}

TEST_F(KeyboardDevice, ClosingTheHandleCancelsItsRead) {
  Keys("");
  HANDLE keyboard = nullptr;
  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  HANDLE event = Event();
  IO_STATUS_BLOCK iosb{};
  KEYBOARD_INPUT_DATA records[10] = {};
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  // A second read on the same handle while one is pending is refused.
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(NtClose(keyboard), STATUS_SUCCESS);
  // Closing the handle completes the pending read as cancelled, with zero bytes, and signals its
  // event.
  EXPECT_EQ(iosb.Status, STATUS_CANCELLED);
  EXPECT_EQ(iosb.Information, 0u);
  EXPECT_EQ(Wait(event, 0), STATUS_WAIT_0);
  // Reopening succeeds, so the close also released the device's single handle.
  EXPECT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
}

TEST_F(KeyboardDevice, EachDeviceHasOneHandleAtATime) {
  Keys("");
  HANDLE first = nullptr;
  HANDLE second = nullptr;
  EXPECT_EQ(Open(u"\\device\\keyboardclass0", &first), STATUS_SUCCESS);
  // The name matches the first open in a different case, so it reaches the same device and finds
  // its one handle taken.
  EXPECT_EQ(Open(u"\\DEVICE\\KEYBOARDCLASS0", &second), STATUS_SHARING_VIOLATION);
  EXPECT_EQ(Open(u"\\Device\\KeyboardClass1", &second), STATUS_SUCCESS);
  // Only two keyboard devices exist: KeyboardClass0 and KeyboardClass1.
  EXPECT_EQ(Open(u"\\Device\\KeyboardClass2", &second), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(KeyboardDevice, ScriptKeysArriveOnTheFirstKeyboard) {
  Keys("2s:y");
  HANDLE keyboards[2] = {};
  HANDLE events[2] = {Event(), Event()};
  IO_STATUS_BLOCK iosb[2] = {};
  KEYBOARD_INPUT_DATA records[2][10] = {};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(Open(k == 0 ? u"\\Device\\KeyboardClass0" : u"\\Device\\KeyboardClass1", &keyboards[k]), STATUS_SUCCESS);
    EXPECT_EQ(Read(keyboards[k], events[k], &iosb[k], records[k], sizeof(records[k])), STATUS_PENDING);
  }
  LARGE_INTEGER ten;
  ten.QuadPart = -10 * kSecond;
  // WaitAny returns index 0: the first keyboard's event fires, at the key's two-second time.
  EXPECT_EQ(NtWaitForMultipleObjects(2, events, WaitAny, FALSE, &ten), STATUS_WAIT_0);
  EXPECT_EQ(Now(), 2 * kSecond);
  // The second keyboard gets nothing from the script, even after ten more seconds.
  EXPECT_EQ(Wait(events[1], 10 * kSecond), STATUS_TIMEOUT);
  EXPECT_EQ(iosb[1].Information, 0u);
}

// A drain waits once, with a time-out, on each read; a program asking waits
// again on its read or waits without a time-out. Keys without a time go to
// the asking program, one per wait, never to the drain.
TEST_F(KeyboardDevice, KeysWithoutTimeArriveWhenTheProgramWaitsForAKey) {
  // The first two keys have no time; the last is due at seven seconds.
  Keys("n,esc,7s:y");
  HANDLE keyboard = nullptr;
  HANDLE event = Event();
  IO_STATUS_BLOCK iosb{};
  KEYBOARD_INPUT_DATA records[10] = {};
  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  // The first handle's read waits once with a time-out and then closes, which is the drain
  // pattern, so neither untimed key is spent on it.
  EXPECT_EQ(Wait(event, kSecond), STATUS_TIMEOUT);
  EXPECT_EQ(NtClose(keyboard), STATUS_SUCCESS);

  ASSERT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_SUCCESS);
  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  EXPECT_EQ(Wait(event, kSecond), STATUS_TIMEOUT);
  // The first timed wait of the new read also times out, bringing the clock to two seconds.
  EXPECT_EQ(Now(), 2 * kSecond);
  // Waiting again on the same read delivers the first untimed key at once; the clock stays at two
  // seconds.
  EXPECT_EQ(Wait(event, 10 * kSecond), STATUS_WAIT_0);
  EXPECT_EQ(Now(), 2 * kSecond);
  ExpectPress(records, 0x31);

  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  // A wait with no time-out takes the next untimed key, again without moving the clock.
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, nullptr), STATUS_WAIT_0);
  EXPECT_EQ(Now(), 2 * kSecond);
  ExpectPress(records, 0x01);

  EXPECT_EQ(Read(keyboard, event, &iosb, records, sizeof(records)), STATUS_PENDING);
  EXPECT_EQ(Wait(event, 10 * kSecond), STATUS_WAIT_0);
  // The timed key arrives only when the clock reaches its seven-second time.
  EXPECT_EQ(Now(), 7 * kSecond);
  ExpectPress(records, 0x15);
}

TEST_F(KeyboardDevice, AMachineWithoutKeyboardHasNoDevices) {
  std::string error;
  // With the None kind, neither keyboard device exists.
  ASSERT_TRUE(vh::InstallKeyboard({vh::KeyboardKind::None, ""}, error));
  HANDLE keyboard = nullptr;
  EXPECT_EQ(Open(u"\\Device\\KeyboardClass0", &keyboard), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(Open(u"\\Device\\KeyboardClass1", &keyboard), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
