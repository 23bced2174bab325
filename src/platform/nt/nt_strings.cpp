// Counted strings and their conversions with the system ANSI code page.
#include <cstring>

#include "nt/nt_names.h"
#include "nt/ntapi.h"
#include "text/utf.h"

namespace {

// The largest byte size, terminator included, that these functions put in a counted string. It is
// even, so it always holds whole UTF-16 units.
constexpr std::size_t kMaxCountedBytes = 0xFFFE;

}  // namespace

// Counts two bytes per unit up to the terminator. Length leaves out the terminator and
// MaximumLength counts it: u"abc" gives 6 and 8. A null source gives an empty string with no
// buffer. The source is referenced, not copied.
void RtlInitUnicodeString(PUNICODE_STRING Destination, LPCWSTR Source) {
  std::size_t bytes = 0;
  if (Source != nullptr) {
    while (Source[bytes / 2] != 0) bytes += 2;
  }
  // Long strings are capped so that MaximumLength, which is Length plus 2, still fits the USHORT.
  bytes = std::min(bytes, kMaxCountedBytes - 2);
  Destination->Length = static_cast<USHORT>(bytes);
  Destination->MaximumLength = static_cast<USHORT>(Source != nullptr ? bytes + 2 : 0);
  Destination->Buffer = const_cast<PWSTR>(Source);
}

// Same rules with one-byte units: "abc" gives Length 3 and MaximumLength 4.
void RtlInitAnsiString(PANSI_STRING Destination, LPCSTR Source) {
  std::size_t bytes = Source != nullptr ? std::min(std::strlen(Source), kMaxCountedBytes - 1) : 0;
  Destination->Length = static_cast<USHORT>(bytes);
  Destination->MaximumLength = static_cast<USHORT>(Source != nullptr ? bytes + 1 : 0);
  Destination->Buffer = const_cast<PSTR>(Source);
}

// With Allocate the buffer comes from the process heap and is released with RtlFreeAnsiString.
// Without it, the caller's MaximumLength must cover the text plus its terminator. The terminator
// is always copied.
NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING Destination, PCUNICODE_STRING Source, BOOLEAN Allocate) {
  std::string ansi = vh::Utf16ToAnsi(vh::nt::ToString(Source));
  if (ansi.size() + 1 > kMaxCountedBytes) return STATUS_INVALID_PARAMETER;
  if (Allocate) {
    Destination->Buffer = static_cast<PSTR>(RtlAllocateHeap(NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap, 0,
                                                            ansi.size() + 1));
    if (Destination->Buffer == nullptr) return STATUS_NO_MEMORY;
    Destination->MaximumLength = static_cast<USHORT>(ansi.size() + 1);
  } else if (Destination->MaximumLength < ansi.size() + 1) {
    return STATUS_BUFFER_OVERFLOW;
  }
  std::memcpy(Destination->Buffer, ansi.c_str(), ansi.size() + 1);
  Destination->Length = static_cast<USHORT>(ansi.size());
  return STATUS_SUCCESS;
}

// Reads exactly Length bytes of the source, so the source need not be terminated. Example: a
// result of 3 units needs 6 bytes plus 2 for the terminator, so MaximumLength must be at least 8.
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING Destination, PCANSI_STRING Source, BOOLEAN Allocate) {
  std::u16string wide = vh::AnsiToUtf16(std::string_view(Source->Buffer, Source->Length));
  std::size_t bytes = wide.size() * 2;
  if (bytes + 2 > kMaxCountedBytes) return STATUS_INVALID_PARAMETER;
  if (Allocate) {
    Destination->Buffer = static_cast<PWSTR>(RtlAllocateHeap(NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap, 0,
                                                             bytes + 2));
    if (Destination->Buffer == nullptr) return STATUS_NO_MEMORY;
    Destination->MaximumLength = static_cast<USHORT>(bytes + 2);
  } else if (Destination->MaximumLength < bytes + 2) {
    return STATUS_BUFFER_OVERFLOW;
  }
  std::memcpy(Destination->Buffer, wide.c_str(), bytes + 2);
  Destination->Length = static_cast<USHORT>(bytes);
  return STATUS_SUCCESS;
}

BOOLEAN RtlCreateUnicodeStringFromAsciiz(PUNICODE_STRING Destination, LPCSTR Source) {
  ANSI_STRING ansi;
  RtlInitAnsiString(&ansi, Source);
  // The result is allocated and is released with RtlFreeUnicodeString. Returns 1 on success and 0
  // for any error status.
  return NtError(RtlAnsiStringToUnicodeString(Destination, &ansi, 1)) ? 0 : 1;
}

// After freeing, the buffer and lengths are reset, so a second call frees nothing.
void RtlFreeUnicodeString(PUNICODE_STRING String) {
  if (String->Buffer != nullptr) RtlFreeHeap(NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap, 0, String->Buffer);
  String->Buffer = nullptr;
  String->Length = String->MaximumLength = 0;
}

void RtlFreeAnsiString(PANSI_STRING String) {
  if (String->Buffer != nullptr) RtlFreeHeap(NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap, 0, String->Buffer);
  String->Buffer = nullptr;
  String->Length = String->MaximumLength = 0;
}

WCHAR RtlUpcaseUnicodeChar(WCHAR Char) { return vh::UpcaseChar(Char); }
