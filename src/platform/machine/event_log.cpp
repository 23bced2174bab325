/*
 * Writes EventRecords as text blocks and reads them back. Append takes an exclusive flock on the
 * file, numbers the record by counting the blocks already there, formats it with Block and writes
 * it. Read takes a shared flock and hands the whole text to ParseLog. Escaped and Unescaped carry
 * backslashes and line breaks in the source and insertion strings through the one-line-per-field
 * format.
 */
#include "machine/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "machine/machine_error.h"

namespace vh {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

struct TypeName {
  std::uint16_t type;
  const char* name;
};
constexpr TypeName kTypeNames[] = {{0, "success"},     {1, "error"},         {2, "warning"},
                                   {4, "information"}, {8, "audit-success"}, {16, "audit-failure"}};

// A backslash becomes two, a line break becomes backslash-n, and carriage returns are dropped, so
// a value never spans lines.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      // Backslash-n gives a line break, and a backslash before any other character gives that
      // character; a lone backslash at the end is kept as it is.
      out += text[++i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Block(const EventRecord& r) {
  std::ostringstream out;
  char id[16];
  // The id is written in eight upper-case hex digits, so 25 gives 0x00000019; ParseLog reads it
  // back with base 16, which accepts the 0x prefix.
  std::snprintf(id, sizeof id, "0x%08X", r.id);
  out << "event " << r.number << "\ntime " << UtcTimeText(r.time) << "\nsource " << Escaped(r.source) << "\ntype "
      << EventTypeName(r.type) << "\ncategory " << r.category << "\nid " << id << "\ncomputer " << r.computer << "\n";
  // The user and data lines appear only when non-empty; the computer and user values are written
  // without escaping.
  if (!r.user.empty()) out << "user " << r.user << "\n";
  for (const std::string& s : r.strings) out << "string " << Escaped(s) << "\n";
  if (!r.data.empty()) {
    out << "data ";
    for (std::uint8_t b : r.data) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      out << hex;
    }
    out << "\n";
  }
  out << "end\n";
  return out.str();
}

// The lock on the log file itself; the descriptor reads or appends.
class LockedLog {
 public:
  LockedLog(const std::filesystem::path& path, bool append) {
    // Appending opens the file read-write with O_APPEND and creates it if needed; reading opens it
    // read-only, which fails on a missing file.
    fd_ = ::open(path.c_str(), append ? (O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
    if (fd_ >= 0 && ::flock(fd_, append ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd_);
      // A failed lock closes the descriptor and leaves -1, so callers test fd() and report errno.
      fd_ = -1;
    }
  }
  ~LockedLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedLog(const LockedLog&) = delete;
  LockedLog& operator=(const LockedLog&) = delete;
  int fd() const { return fd_; }

  std::string ReadAll() const {
    std::string text;
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  int fd_;
};

bool ParseNumber(const std::string& text, std::uint64_t& out, int base) {
  // An empty string is rejected first because strtoull on it would leave end at the terminator and
  // pass the check below.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && *end == '\0';
}

std::vector<EventRecord> ParseLog(const std::string& text, const std::string& where) {
  std::vector<EventRecord> records;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  EventRecord* open = nullptr;
  auto fail = [&] { throw MachineError(where + ":" + std::to_string(lineNumber) + ": not an event log line"); };
  while (std::getline(in, line)) {
    ++lineNumber;
    std::size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    std::uint64_t number = 0;
    // Outside a block only an "event N" line is allowed. A new record is added only here, while
    // none is open, so the pointer to records.back() never outlives a reallocation.
    if (open == nullptr) {
      if (key != "event" || !ParseNumber(value, number, 10)) fail();
      records.emplace_back().number = static_cast<std::uint32_t>(number);
      open = &records.back();
    } else if (key == "end") {
      open = nullptr;
    } else if (key == "source") {
      open->source = Unescaped(value);
    } else if (key == "type") {
      // 0xFFFF marks no match: a name from kTypeNames wins, then a decimal number, and any other
      // value leaves 0xFFFF.
      open->type = 0xFFFF;
      for (const TypeName& t : kTypeNames) {
        if (value == t.name) open->type = t.type;
      }
      if (open->type == 0xFFFF && ParseNumber(value, number, 10)) open->type = static_cast<std::uint16_t>(number);
    } else if (key == "category" && ParseNumber(value, number, 10)) {
      open->category = static_cast<std::uint16_t>(number);
    } else if (key == "id" && ParseNumber(value, number, 16)) {
      open->id = static_cast<std::uint32_t>(number);
    } else if (key == "computer") {
      open->computer = value;
    } else if (key == "user") {
      open->user = value;
    } else if (key == "string") {
      open->strings.push_back(Unescaped(value));
    } else if (key == "data" && value.size() % 2 == 0) {
      for (std::size_t i = 0; i < value.size(); i += 2) {
        if (!ParseNumber(value.substr(i, 2), number, 16)) fail();
        open->data.push_back(static_cast<std::uint8_t>(number));
      }
    } else if (key == "time") {
      std::tm parts{};
      const char* end = ::strptime(value.c_str(), "%Y-%m-%d %H:%M:%S UTC", &parts);
      if (end == nullptr || *end != '\0') fail();
      // strptime fills the fields and timegm reads them as UTC seconds, so 1970-01-01 00:00:00
      // becomes 11,644,473,600 × 10,000,000 ticks.
      open->time = (static_cast<std::int64_t>(::timegm(&parts)) + kSecondsFrom1601To1970) * kTicksPerSecond;
    } else {
      fail();
    }
  }
  if (open != nullptr) throw MachineError(where + ": the last event has no end");
  return records;
}

}  // namespace

std::string EventTypeName(std::uint16_t type) {
  for (const TypeName& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return std::to_string(type);
}

std::string UtcTimeText(std::int64_t systemTime) {
  // Integer division drops the ticks below one second before the 1601-to-1970 offset is taken off.
  std::time_t seconds = static_cast<std::time_t>(systemTime / kTicksPerSecond - kSecondsFrom1601To1970);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

void EventLog::Append(EventRecord record) {
  LockedLog log(path_, true);
  if (log.fd() < 0) throw MachineError("cannot write " + path_.string() + ": " + std::strerror(errno));
  // Counted from the blocks' first lines, so that a damaged block cannot stop the log.
  std::istringstream lines(log.ReadAll());
  // The exclusive lock is held across counting and writing, so two appenders cannot take the same
  // number.
  record.number = 1;
  for (std::string line; std::getline(lines, line);) record.number += line.starts_with("event ");
  const std::string block = Block(record);
  if (::write(log.fd(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
    throw MachineError("cannot write " + path_.string() + ": " + std::strerror(errno));
  }
}

std::vector<EventRecord> EventLog::Read() const {
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, reads as an empty log.
  if (!std::filesystem::exists(path_, ec)) return {};
  LockedLog log(path_, false);
  if (log.fd() < 0) throw MachineError("cannot read " + path_.string() + ": " + std::strerror(errno));
  return ParseLog(log.ReadAll(), path_.string());
}

}  // namespace vh
