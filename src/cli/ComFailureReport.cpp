/*
 * Writes one information event per failed COM call, naming the program file, the status's system
 * text and hex value, the call and the class id. The event source is registered lazily under a
 * lock and kept once it exists. While the settings key lacks any logging switch, every report is
 * dropped and registration is tried again on the next call.
 */
#include "ComFailureReport.h"

#include <mutex>
#include <string>

#include "DataIoSettings.h"
#include "win32/win32api.h"

namespace {

constexpr DWORD kComFailureEvent = 0xC0000019u;
constexpr DWORD kMessageChars = 260;
constexpr DWORD kSwitchBytes = 20;
constexpr DWORD kPathChars = 260;

constexpr const WCHAR* kLogSwitches[] = {
    u"LogServiceStartStop",    u"LogDefragStartStop",      u"LogFilesDefragged",
    u"LogFilesMoved",          u"LogFileInformation",      u"LogDiskInformation",
    u"LogPageFileInformation", u"LogDirectoryInformation", u"LogMFTInformation",
};

std::mutex gSourceLock;
HANDLE hEventSource = nullptr;

// The product logs only where all of its logging switches are set up.
BOOL LogSwitchesExist() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, USER_SETTINGS_KEY, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
  BOOL bAll = TRUE;
  for (LPCWSTR pwszName : kLogSwitches) {
    BYTE value[kSwitchBytes] = {};
    DWORD cbValue = kSwitchBytes;
    DWORD dwType = 0;
    // A value longer than kSwitchBytes makes the query fail for more data, so an oversized switch
    // counts as missing, as does one that is not a string.
    if (RegQueryValueExW(hKey, pwszName, nullptr, &dwType, value, &cbValue) != ERROR_SUCCESS || dwType != REG_SZ) {
      bAll = FALSE;
      break;
    }
  }
  RegCloseKey(hKey);
  return bAll;
}

HANDLE EventSource() {
  std::lock_guard lock(gSourceLock);
  if (hEventSource == nullptr && LogSwitchesExist()) hEventSource = RegisterEventSourceW(nullptr, u"Varnholt");
  return hEventSource;
}

std::u16string ProgramFileName() {
  WCHAR path[kPathChars] = {};
  if (GetModuleFileNameW(nullptr, path, kPathChars) == 0) return {};
  std::u16string text(path);
  // With no backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  return text.substr(text.rfind(u'\\') + 1);
}

// The system's text for the status without its line break; empty when there
// is none or it is too long.
std::u16string StatusText(HRESULT hr) {
  WCHAR text[kMessageChars] = {};
  DWORD count = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(hr), 0, text, kMessageChars, nullptr);
  // A failed lookup returns 0 and leaves the text empty.
  std::u16string message(text, count);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
  return message;
}

std::u16string HexText(DWORD value) {
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  do {
    // Digits are put in front, lowercase and unpadded: 0x1A0 gives "1a0" and 0 gives "0".
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace

void ReportComFailure(LPCWSTR pwszCall, HRESULT hr, REFCLSID rclsid) {
  HANDLE hSource = EventSource();
  if (hSource == nullptr) return;
  LPOLESTR pwszClass = nullptr;
  std::u16string classText;
  if (SUCCEEDED(StringFromCLSID(rclsid, &pwszClass))) {
    // If the class id cannot be turned into text, the message ends with an empty class.
    classText = pwszClass;
    CoTaskMemFree(pwszClass);
  }
  std::u16string text = u"The Varnholt Module " + ProgramFileName() + u" has reported the error \"" + StatusText(hr) +
                        u"\"(0x" + HexText(static_cast<DWORD>(hr)) + u") while calling " + pwszCall + u" on clsid " +
                        classText;
  LPCWSTR strings[] = {text.c_str()};
  ReportEventW(hSource, EVENTLOG_INFORMATION_TYPE, 0, kComFailureEvent, nullptr, 1, 0, strings, nullptr);
}
