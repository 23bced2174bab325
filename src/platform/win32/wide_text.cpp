/*
 * Converts between byte strings and UTF-16 for the ANSI code pages and UTF-8 only, through the
 * text helpers, and follows the Win32 rule that a zero output size asks for the needed length
 * while any other size gets the text copied if it fits. CharUpperW upper-cases either a string in
 * place or a single character carried in a small pointer value.
 */
#include "win32/wide_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/utf.h"
#include "win32/status_errors.h"

namespace {

constexpr DWORD ERROR_INVALID_FLAGS = 1004;

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  // A zero input length, a length below -1, a negative output size or a missing output buffer with
  // a non-zero size is rejected.
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is the only flag accepted, and it has no effect on the conversion.
  if ((dwFlags & ~MB_PRECOMPOSED) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is part of the input, so "abc" converts as 4 bytes; an explicit count
  // adds no terminator.
  std::string_view bytes = cbMultiByte == -1 ? std::string_view(lpMultiByteStr, std::strlen(lpMultiByteStr) + 1)
                                             : std::string_view(lpMultiByteStr, static_cast<std::size_t>(cbMultiByte));
  std::u16string text;
  switch (CodePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    // The ANSI, OEM and thread code pages and 1252 all go through the same ANSI conversion.
    case 1252: text = vh::AnsiToUtf16(bytes); break;
    case CP_UTF8: text = vh::Utf8ToUtf16(bytes); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  auto count = static_cast<int>(text.size());
  // A zero output size returns the length needed without writing anything.
  if (cchWideChar == 0) return count;
  if (count > cchWideChar) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added, so the output ends in a null only when the input included one.
  std::copy(text.begin(), text.end(), lpWideCharStr);
  return count;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
  // Default-character replacement is not offered, so both of its parameters must be null.
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr) || lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // No flags are accepted for this direction.
  if (dwFlags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string_view wide =
      cchWideChar == -1 ? std::u16string_view(lpWideCharStr, std::char_traits<char16_t>::length(lpWideCharStr) + 1)
                        : std::u16string_view(lpWideCharStr, static_cast<std::size_t>(cchWideChar));
  std::string bytes;
  switch (CodePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 1252: bytes = vh::Utf16ToAnsi(wide); break;
    case CP_UTF8: bytes = vh::Utf16ToUtf8(wide); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  auto count = static_cast<int>(bytes.size());
  // This follows the same size-query and copy rules as MultiByteToWideChar, with sizes counted in
  // bytes.
  if (cbMultiByte == 0) return count;
  if (count > cbMultiByte) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(bytes.begin(), bytes.end(), lpMultiByteStr);
  return count;
}

LPWSTR CharUpperW(LPWSTR lpsz) {
  auto value = reinterpret_cast<ULONG_PTR>(lpsz);
  // A value below 0x10000 is taken as a single character rather than a pointer, and the upcased
  // character is returned in the same form.
  if (value < 0x10000) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(vh::UpcaseChar(static_cast<char16_t>(value))));
  }
  // The string is changed in place up to its terminator, and the same pointer is returned.
  for (LPWSTR p = lpsz; *p != u'\0'; ++p) *p = vh::UpcaseChar(*p);
  return lpsz;
}
