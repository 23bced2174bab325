/*
 * Native versions of the C library's wide-string routines for WCHAR text: lengths, copies,
 * appends, comparisons, searches and a 32-bit integer parse. The append and search routines are
 * built on wcslen, wcscpy, wcsncmp and wcschr. The case-insensitive pair passes each character
 * through RtlUpcaseUnicodeChar before comparing.
 */
#include "WideString.h"

#include "nt/ntapi.h"

size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) {
  size_t i = 0;
  // The body runs before the test, so the terminating 0 is copied too.
  do {
    dest[i] = src[i];
  } while (src[i++] != 0);
  return dest;
}

WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) dest[i] = src[i];
  // Pads with zeros up to count; when src has count or more characters, dest gets no terminator.
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + wcslen(dest), src);
  return dest;
}

WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* end = dest + wcslen(dest);
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) end[i] = src[i];
  // A terminator always follows the appended characters, so dest needs room for count + 1 more.
  end[i] = 0;
  return dest;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Stops at the first difference or at a terminator both share; a 0 in a where b goes on counts
    // as a difference, so a prefix sorts first.
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WCHAR x = RtlUpcaseUnicodeChar(a[i]);
    WCHAR y = RtlUpcaseUnicodeChar(b[i]);
    if (x != y || x == 0) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}

// The largest size_t as count puts the limit out of reach, so only a difference or a shared
// terminator ends the loop.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // The match test comes before the terminator test, so searching for 0 returns the terminator's
    // address.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (*s == 0) return last;
  }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  size_t n = wcslen(find);
  // An empty find matches at the start of s.
  if (n == 0) return s;
  for (; *s != 0; ++s) {
    if (wcsncmp(s, find, n) == 0) return s;
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* s, const WCHAR* find) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find)); }

size_t wcscspn(const WCHAR* s, const WCHAR* reject) {
  size_t n = 0;
  while (s[n] != 0 && wcschr(reject, s[n]) == nullptr) ++n;
  return n;
}

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  // Leading spaces and the characters from tab through carriage return are skipped.
  const WCHAR* p = s;
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // The 0x prefix is taken only for base 0 or 16 and forces 16; otherwise base 0 becomes 8 after a
  // leading 0 and 10 in every other case.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == u'0' ? 8 : 10;
  }
  long long value = 0;
  bool any = false;
  bool overflow = false;
  for (;; ++p) {
    int digit;
    if (*p >= u'0' && *p <= u'9') {
      digit = *p - u'0';
    } else if (*p >= u'a' && *p <= u'z') {
      digit = *p - u'a' + 10;
    } else if (*p >= u'A' && *p <= u'Z') {
      digit = *p - u'A' + 10;
    } else {
      break;
    }
    // A letter worth base or more ends the number: in base 10, 'a' (10) stops it.
    if (digit >= base) break;
    any = true;
    value = value * base + digit;
    // Once past 0x80000000 the value is held there and grows no further. "4294967296" clamps and
    // returns INT32_MAX, while "-2147483648" reaches exactly 0x80000000 and returns INT32_MIN.
    if (value > 0x80000000LL) overflow = true;
    if (overflow) value = 0x80000000LL;
  }
  // With no digit read, end points back at s, before any spaces or sign.
  if (end != nullptr) *end = const_cast<WCHAR*>(any ? p : s);
  if (negative) return value >= 0x80000000LL ? INT32_MIN : static_cast<LONG>(-value);
  return value > 0x7FFFFFFFLL ? INT32_MAX : static_cast<LONG>(value);
}
