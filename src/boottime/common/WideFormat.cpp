/*
 * FormatWide walks the format once and sends each character through an Output that stores what
 * fits and notes any cut. Each % spec is parsed into a FieldFormat (flags, width, precision,
 * 64-bit size) and takes the next FormatArg. Strings and characters go straight to PutPadded;
 * integers go through PutNumber and Digits first. Arguments past count read as zero.
 */
#include "WideFormat.h"

namespace {

class Output {
 public:
  Output(WCHAR* out, size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(WCHAR c) {
    // One slot is kept for the terminator: with capacity 4, three characters are stored and a
    // fourth sets cut_.
    if (length_ + 1 < capacity_) {
      out_[length_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Repeat(WCHAR c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  int Finish() {
    // A capacity of 0 writes nothing, not even the terminator, and any output then returns -1.
    if (capacity_ > 0) out_[length_] = 0;
    return cut_ ? -1 : static_cast<int>(length_);
  }

 private:
  WCHAR* out_;
  size_t capacity_;
  size_t length_ = 0;
  bool cut_ = false;
};

struct FieldFormat {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
  bool wide64 = false;
};

void PutPadded(Output& out, const FieldFormat& field, const WCHAR* body, int length, bool numeric) {
  int pad = field.width > length ? field.width - length : 0;
  // The '-' flag wins over '0': left-aligned fields always pad with blanks.
  if (field.left) {
    for (int i = 0; i < length; ++i) out.Put(body[i]);
    out.Repeat(u' ', pad);
    return;
  }
  // Zeros go after a leading minus: -42 in width 5 gives -0042.
  if (field.zero && numeric) {
    int i = 0;
    if (length > 0 && body[0] == u'-') out.Put(body[i++]);
    out.Repeat(u'0', pad);
    for (; i < length; ++i) out.Put(body[i]);
    return;
  }
  out.Repeat(u' ', pad);
  for (int i = 0; i < length; ++i) out.Put(body[i]);
}

int Digits(WCHAR* buffer, std::uint64_t value, unsigned base, bool upper) {
  // 24 characters cover any 64-bit value; base 8 needs the most, 22 digits.
  WCHAR reversed[24];
  int n = 0;
  do {
    unsigned digit = static_cast<unsigned>(value % base);
    reversed[n++] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : (upper ? u'A' : u'a') + digit - 10);
    value /= base;
  } while (value != 0);
  for (int i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
  return n;
}

void PutNumber(Output& out, const FieldFormat& field, WCHAR conversion, std::uint64_t raw) {
  WCHAR body[24];
  int length = 0;
  bool isSigned = conversion == u'd' || conversion == u'i';
  std::uint64_t magnitude;
  if (isSigned) {
    std::int64_t value = field.wide64 ? static_cast<std::int64_t>(raw)
                                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    if (value < 0) body[length++] = u'-';
    // Negating through unsigned keeps the most negative 64-bit value exact.
    magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    magnitude = field.wide64 ? raw : static_cast<std::uint32_t>(raw);
  }
  unsigned base = (conversion == u'x' || conversion == u'X') ? 16 : conversion == u'o' ? 8 : 10;
  length += Digits(body + length, magnitude, base, conversion == u'X');
  PutPadded(out, field, body, length, true);
}

}  // namespace

int FormatWide(WCHAR* out, size_t capacity, const WCHAR* format, const FormatArg* args, size_t count) {
  Output output(out, capacity);
  size_t next = 0;
  for (const WCHAR* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      output.Put(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      output.Put(u'%');
      continue;
    }
    FieldFormat field;
    for (;; ++p) {
      if (*p == u'-') {
        field.left = true;
      } else if (*p == u'0') {
        field.zero = true;
      } else if (*p != u'+' && *p != u' ' && *p != u'#') {
        break;
      }
    }
    while (*p >= u'0' && *p <= u'9') field.width = field.width * 10 + (*p++ - u'0');
    if (*p == u'.') {
      // A precision limits only strings; numbers ignore it.
      field.precision = 0;
      ++p;
      while (*p >= u'0' && *p <= u'9') field.precision = field.precision * 10 + (*p++ - u'0');
    }
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      field.wide64 = true;
      p += 3;
    } else if (p[0] == u'l' && p[1] == u'l') {
      field.wide64 = true;
      p += 2;
    } else if (*p == u'l' || *p == u'h' || *p == u'w') {
      ++p;
    }
    // A format ending inside a spec stops the output there.
    if (*p == 0) break;
    const FormatArg arg = next < count ? args[next] : FormatArg(0);
    ++next;
    switch (*p) {
      case u's':
      case u'S': {
        // A null pointer or a number given for %s prints (null).
        const WCHAR* text = arg.text() != nullptr ? arg.text() : u"(null)";
        int length = 0;
        while (text[length] != 0 && (field.precision < 0 || length < field.precision)) ++length;
        PutPadded(output, field, text, length, false);
        break;
      }
      case u'c': {
        WCHAR c = static_cast<WCHAR>(arg.number());
        PutPadded(output, field, &c, 1, false);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        PutNumber(output, field, *p, arg.number());
        break;
      default:
        // An unknown conversion is shown as it stands.
        output.Put(u'%');
        output.Put(*p);
        // The argument taken for the unknown conversion is handed back to the next spec.
        --next;
        break;
    }
  }
  return output.Finish();
}
