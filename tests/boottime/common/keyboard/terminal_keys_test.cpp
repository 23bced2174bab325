// What the terminal's bytes stand for, and keys typed on standard input
// reaching the keyboard device.
#include <unistd.h>

#include <gtest/gtest.h>

#include "machine/keyboard_setup.h"
#include "machine/keyboard_terminal.h"
#include "machine/process.h"
#include "nt/ntapi.h"
#include "nt/ntkeyboard.h"
#include "temp_machine.h"

namespace {

struct TerminalInput {
  const char* bytes;
  std::vector<vh::KeyCode> keys;
};

// Each case lists input bytes and the keys expected from them, in order, each with a make code and
// flags. An empty list means those bytes yield no key at all.
const TerminalInput kInputs[] = {
    {"y", {{0x15, 0}}},
    {"Y", {{0x15, 0}}},
    {"n", {{0x31, 0}}},
    {"\x1b", {{0x01, 0}}},
    {"q1 ", {{0x10, 0}, {0x02, 0}, {0x39, 0}}},
    {"!/\\", {{0x02, 0}, {0x35, 0}, {0x2B, 0}}},
    {"\r\n\t\x7f", {{0x1C, 0}, {0x1C, 0}, {0x0F, 0}, {0x0E, 0}}},
    {"\x03", {{0x2E, 0}}},
    {"\x1b[A\x1b[D", {{0x48, KEY_E0}, {0x4B, KEY_E0}}},
    {"\x1bOP", {{0x3B, 0}}},
    {"\x1b[3~", {{0x53, KEY_E0}}},
    {"\x1b[99~x", {{0x2D, 0}}},
    {"\x1by", {{0x01, 0}, {0x15, 0}}},
    {"\xc3\xa9", {}},
    {"\x1b[", {}},
};

TEST(TerminalKeys, BytesBecomeScanCodes) {
  for (const auto& c : kInputs) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    auto keys = vh::KeysForTerminalInput(c.bytes);
    // An ASSERT ends the whole test on a count mismatch, so the loop below never indexes past the
    // shorter vector.
    ASSERT_EQ(keys.size(), c.keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].makeCode, c.keys[i].makeCode);
      EXPECT_EQ(keys[i].flags, c.keys[i].flags);
    }
  }
}

TEST(TerminalKeys, TypedKeysReachTheDeviceUntilTheInputEnds) {
  vhtest::TempMachine machine;
  machine.Attach();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Terminal keys read from the pipe's read end on the machine clock, so the test can type by
  // writing to the other end.
  vh::InstallKeyboard(std::make_shared<vh::MachineKeyboard>(
      std::make_unique<vh::TerminalKeys>(pipeFds[0], vh::Process::Current().clock()), 2));
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\KeyboardClass0");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  HANDLE keyboard = nullptr;
  ASSERT_EQ(NtCreateFile(&keyboard, GENERIC_READ | SYNCHRONIZE, &attributes, &iosb, nullptr, 0, 0, FILE_OPEN, 0,
                         nullptr, 0),
            STATUS_SUCCESS);
  HANDLE event = nullptr;
  NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, FALSE);
  KEYBOARD_INPUT_DATA records[10] = {};
  LARGE_INTEGER offset{};
  LARGE_INTEGER second;
  second.QuadPart = -vh::Clock::kTicksPerSecond;

  // The byte is written before the read is issued, and the read still returns STATUS_PENDING.
  ASSERT_EQ(::write(pipeFds[1], "n", 1), 1);
  EXPECT_EQ(NtReadFile(keyboard, event, nullptr, nullptr, &iosb, records, sizeof(records), &offset, nullptr),
            STATUS_PENDING);
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &second), STATUS_WAIT_0);
  // One typed byte makes one press, which is two records.
  EXPECT_EQ(iosb.Information, 2 * sizeof(KEYBOARD_INPUT_DATA));
  EXPECT_EQ(records[0].MakeCode, 0x31);

  ::close(pipeFds[1]);
  // After the writing end is closed, a new read neither fails nor completes: the end of input
  // produces no key within the second waited.
  EXPECT_EQ(NtReadFile(keyboard, event, nullptr, nullptr, &iosb, records, sizeof(records), &offset, nullptr),
            STATUS_PENDING);
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &second), STATUS_TIMEOUT);
  NtClose(keyboard);
  ::close(pipeFds[0]);
}

}  // namespace
