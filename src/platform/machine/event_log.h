// The application event log of a machine: a text file in the machine folder
// (application-events.log) that every process of the machine appends to and
// a person can read. Each event is a block of lines:
//   event 1
//   time 2026-12-14 23:40:00 UTC
//   source Varnholt
//   type information
//   category 0
//   id 0xC0000019
//   computer VARNHOLT-PC
//   user S-1-5-32-544          (when the event names one)
//   string TEXT                (one line per insertion string; "\" and line
//                               breaks written as "\\" and "\n")
//   data 0A1B                  (when the event carries data, in hexadecimal)
//   end
// An event is written with one write under a lock, so events of several
// processes never mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/kernel_object.h"

namespace vh {

struct EventRecord {
  std::uint32_t number = 0;  // 1, 2, ... in the order written
  std::int64_t time = 0;     // system time: 100-ns ticks since 1601-01-01 UTC
  std::string source;
  std::uint16_t type = 0;
  std::uint16_t category = 0;
  std::uint32_t id = 0;
  std::string computer;
  std::string user;  // a SID's text form, or empty
  std::vector<std::string> strings;
  std::vector<std::uint8_t> data;
};

// The documented event types by name: success 0, error 1, warning 2,
// information 4, audit-success 8, audit-failure 16; others by number.
std::string EventTypeName(std::uint16_t type);
// 100-ns ticks since 1601 as "YYYY-MM-DD hh:mm:ss UTC".
std::string UtcTimeText(std::int64_t systemTime);

class EventLog {
 public:
  static constexpr const char* kFile = "application-events.log";

  explicit EventLog(const std::filesystem::path& machineDir) : path_(machineDir / kFile) {}
  const std::filesystem::path& path() const { return path_; }

  // Adds the event with the next number; raises MachineError when the file
  // cannot be written.
  void Append(EventRecord record);
  // Every event, oldest first; none when there is no log yet. A damaged
  // block raises MachineError with its line number.
  std::vector<EventRecord> Read() const;

 private:
  std::filesystem::path path_;
};

// A handle from RegisterEventSource: the source its events are written under.
class EventSourceObject : public KernelObject {
 public:
  explicit EventSourceObject(std::string source) : source_(std::move(source)) {}
  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

}  // namespace vh
