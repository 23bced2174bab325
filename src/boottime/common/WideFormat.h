// The wide formatter behind swprintf: printf formats with the Windows
// wide-printf meaning. %s is a wide string, %c a wide character; %d, %ld,
// %u, %x and %lx take the low 32 bits of their number, %lld and %I64d all 64.
// Flags '-' and '0', widths and string precisions are honoured. Output is
// always terminated and cut to the buffer.
#pragma once

#include <cstddef>
#include <type_traits>

#include "wintypes.h"

class FormatArg {
 public:
  template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  FormatArg(T value)  // NOLINT(google-explicit-constructor): built from call arguments
      : text_(nullptr),
        number_(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))),
        isText_(false) {}
  FormatArg(const WCHAR* text) : text_(text), number_(0), isText_(true) {}  // NOLINT
  FormatArg(std::nullptr_t) : text_(nullptr), number_(0), isText_(true) {}  // NOLINT

  const WCHAR* text() const { return isText_ ? text_ : nullptr; }
  std::uint64_t number() const { return number_; }

 private:
  const WCHAR* text_;
  std::uint64_t number_;
  bool isText_;
};

// Formats into out (room for capacity characters including the terminator);
// returns the characters written, or -1 when the text had to be cut.
int FormatWide(WCHAR* out, size_t capacity, const WCHAR* format, const FormatArg* args, size_t count);

template <typename... Args>
int _snwprintf(WCHAR* out, size_t capacity, const WCHAR* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatWide(out, capacity, format, list, sizeof...(Args));
}

template <size_t N, typename... Args>
int swprintf(WCHAR (&out)[N], const WCHAR* format, const Args&... args) {
  return _snwprintf(out, N, format, args...);
}
