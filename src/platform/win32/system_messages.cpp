// The system's message texts, in this system's own words.
#include <algorithm>
#include <string>
#include <string_view>

#include "win32/messages.h"
#include "win32/status_errors.h"

namespace {

// One message text, keyed by a Win32 error code or a full COM status.
struct Message {
  DWORD id;
  std::u16string_view text;
};

// This is the high word of a Win32 error wrapped as a failure status; Find strips it so that the
// plain code is looked up.
constexpr DWORD kWin32Facility = 0x80070000u;

// Win32 errors, and COM statuses of other facilities.
constexpr Message kMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"The function cannot be used on this object."},
    {2, u"The file cannot be found."},
    {3, u"The path cannot be found."},
    {5, u"Access is denied."},
    {6, u"The handle is not valid."},
    {8, u"There is not enough memory to carry out this command."},
    {13, u"The data is not valid."},
    {14, u"There is not enough memory to complete this operation."},
    {31, u"A device attached to the system does not work."},
    {32, u"The file cannot be used: another process is using it."},
    {50, u"The request is not supported."},
    {53, u"The network path cannot be found."},
    {87, u"A parameter is not valid."},
    {111, u"The name is too long for the buffer given."},
    {122, u"The data area passed to a system call is too small."},
    {183, u"An object of this name already exists."},
    {298, u"Too many releases were made to a semaphore."},
    {1005, u"The volume holds no file system that the system recognises."},
    {1117, u"The request failed because of an I/O device error."},
    {1722, u"The remote procedure call server cannot be reached."},
    {1726, u"The remote procedure call failed."},
    {1727, u"The remote procedure call failed and did not run."},
    {0x80004001u, u"The operation is not implemented."},
    {0x80004002u, u"The object does not offer the interface asked for."},
    {0x80004003u, u"A pointer is not valid."},
    {0x80004005u, u"The operation failed for an unspecified reason."},
    {0x8000FFFFu, u"The operation failed unexpectedly."},
    {0x80010105u, u"The server raised an exception while handling the call."},
    {0x80010108u, u"The object called has disconnected from its clients."},
    {0x80040003u, u"The object does not support advise connections."},
    {0x80040064u, u"The data format is not valid."},
    {0x80040069u, u"The storage medium is not valid."},
    {0x80040110u, u"The class cannot be made part of an aggregate."},
    {0x80040111u, u"The class factory cannot supply the class asked for."},
    {0x80040154u, u"The class is not registered."},
    {0x800401F0u, u"COM has not been initialised on this thread."},
    {0x80080005u, u"The server of the class could not be started."},
};

// For example, 0x80070005 is reduced to 5, which finds "Access is denied."; other ids are searched
// exactly as given, and an id that is not in the table gives null.
const Message* Find(DWORD id) {
  if ((id & 0xFFFF0000u) == kWin32Facility) id &= 0xFFFFu;
  auto found = std::find_if(std::begin(kMessages), std::end(kMessages), [id](const Message& m) { return m.id == id; });
  return found == std::end(kMessages) ? nullptr : found;
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, va_list*) {
  // Only system messages written into the caller's buffer are served; the source, language and
  // argument parameters are ignored.
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
      (dwFlags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING)) != 0 || lpBuffer == nullptr) {
    vh::win32::FailWithError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Message* message = Find(dwMessageId);
  if (message == nullptr) {
    vh::win32::FailWithError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::u16string text(message->text);
  // A CRLF is appended; for example, "Access is denied." grows to 19 characters and so needs nSize
  // of at least 20, counted in characters and including the terminator.
  text += u"\r\n";
  if (text.size() + 1 > nSize) {
    vh::win32::FailWithError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), lpBuffer);
  lpBuffer[text.size()] = u'\0';
  // The returned count leaves out the terminator.
  return static_cast<DWORD>(text.size());
}
