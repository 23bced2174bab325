/*
 * Lets a program register an event source, write events to the machine's event log and close the
 * source again. Registration puts an event-source object in the process handle table. ReportEventW
 * finds that object by its handle and builds one record from its arguments, the process clock and
 * the machine's computer name. It then appends the record to the log kept in the machine folder.
 */
#include "win32/event_log.h"

#include <memory>
#include <string>

#include "machine/event_log.h"
#include "machine/machine_error.h"
#include "machine/process.h"
#include "text/utf.h"
#include "win32/status_errors.h"

using vh::EventSourceObject;
using vh::Process;
using vh::win32::FailWithError;

namespace {

// A null name, an empty name, or one equal to the configured computer name (with or without a
// leading "\\", compared case-blind) counts as this machine.
bool IsThisComputer(LPCWSTR server) {
  if (server == nullptr) return true;
  std::u16string_view name(server);
  if (name.starts_with(u"\\\\")) name.remove_prefix(2);
  return name.empty() || vh::EqualsNoCase(name, vh::Utf8ToUtf16(Process::Current().machine().config().computerName));
}

// S-1-AUTHORITY-SUB-...
std::string SidText(PSID sid) {
  // Byte 1 is the sub-authority count and bytes 2-7 hold the authority, big-endian. The 4-byte
  // sub-authorities follow, little-endian, and byte 0 is not read. For example, authority bytes 00
  // 00 00 00 00 05 with one sub-authority 20 00 00 00 give S-1-5-32.
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  std::uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | bytes[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (BYTE i = 0; i < bytes[1]; ++i) {
    DWORD sub = 0;
    for (int b = 3; b >= 0; --b) sub = sub << 8 | bytes[8 + 4 * i + b];
    text += "-" + std::to_string(sub);
  }
  return text;
}

}  // namespace

HANDLE RegisterEventSourceW(LPCWSTR lpUNCServerName, LPCWSTR lpSourceName) {
  if (lpSourceName == nullptr || *lpSourceName == u'\0') {
    FailWithError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsThisComputer(lpUNCServerName)) {
    FailWithError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  return Process::Current().handles().Insert(std::make_shared<EventSourceObject>(vh::Utf16ToUtf8(lpSourceName)));
}

BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PSID lpUserSid, WORD wNumStrings,
                  DWORD dwDataSize, LPCWSTR* lpStrings, LPVOID lpRawData) {
  Process& process = Process::Current();
  auto source = process.handles().GetAs<EventSourceObject>(hEventLog);
  if (!source) return FailWithError(ERROR_INVALID_HANDLE);
  if ((wNumStrings > 0 && lpStrings == nullptr) || (dwDataSize > 0 && lpRawData == nullptr) ||
      (lpUserSid != nullptr && !IsValidSid(lpUserSid))) {
    return FailWithError(ERROR_INVALID_PARAMETER);
  }
  vh::EventRecord record;
  record.time = process.clock().SystemTime();
  record.source = source->source();
  record.type = wType;
  record.category = wCategory;
  record.id = dwEventID;
  record.computer = process.machine().config().computerName;
  if (lpUserSid != nullptr) record.user = SidText(lpUserSid);
  for (WORD i = 0; i < wNumStrings; ++i) {
    // A null entry among the strings is kept as an empty string, so every later string keeps its
    // position.
    record.strings.push_back(lpStrings[i] != nullptr ? vh::Utf16ToUtf8(lpStrings[i]) : std::string());
  }
  const auto* data = static_cast<const std::uint8_t*>(lpRawData);
  if (dwDataSize > 0) record.data.assign(data, data + dwDataSize);
  try {
    vh::EventLog(process.machine().dir()).Append(std::move(record));
  } catch (const vh::MachineError&) {
    return FailWithError(ERROR_ACCESS_DENIED);
  }
  return TRUE;
}

BOOL DeregisterEventSource(HANDLE hEventLog) {
  Process& process = Process::Current();
  // The handle's kind is checked first, so a handle of any other kind is never closed here.
  if (!process.handles().GetAs<EventSourceObject>(hEventLog)) return FailWithError(ERROR_INVALID_HANDLE);
  process.handles().Close(hEventLog);
  return TRUE;
}
