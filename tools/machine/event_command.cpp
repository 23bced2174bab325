// machine event DIR create NAME [--type manual|auto] [--state set|reset]
// machine event DIR set|reset|delete NAME
// machine event DIR show [NAME]
#include <iostream>

#include "machine/machine.h"
#include "subcommands.h"
#include "text/utf.h"
#include "win32/named_events.h"
#include "win32/status_errors.h"

namespace vh::tool {
namespace {

using win32::EventFolder;
using win32::EventState;

std::string Line(const std::u16string& name, const EventState& state) {
  return Utf16ToUtf8(name) + "  " + (state.manualReset ? "manual" : "auto") + "  " +
         (state.signalled ? "set" : "reset") + "  " + (state.kept ? "kept" : "held");
}

void Refuse(DWORD error, const std::string& name) {
  if (error == ERROR_ALREADY_EXISTS) throw CommandError("event " + name + " exists");
  if (error == ERROR_FILE_NOT_FOUND) throw CommandError("no event " + name);
  if (error == ERROR_ACCESS_DENIED) throw CommandError("cannot write the machine's events folder");
  throw CommandError("'" + name + "' is not a name an event can have");
}

int Create(EventFolder& events, const Args& words) {
  OptionWords split = SplitOptions(words, {"--type", "--state"});
  if (split.positional.size() != 1) throw UsageError("event create takes one NAME");
  bool manual = true, set = false;
  for (const auto& [option, value] : split.options) {
    if (option == "--type" && (value == "manual" || value == "auto")) {
      manual = value == "manual";
    } else if (option == "--state" && (value == "set" || value == "reset")) {
      set = value == "set";
    } else {
      throw UsageError(option + (option == "--type" ? " is manual or auto" : " is set or reset") + ", not '" +
                       value + "'");
    }
  }
  const std::string& name = split.positional[0];
  DWORD error = 0;
  if (!events.Keep(Utf8ToUtf16(name), manual, set, error)) Refuse(error, name);
  std::cout << Line(Utf8ToUtf16(name), *events.Find(Utf8ToUtf16(name))) << "\n";
  return kExitDone;
}

int Change(EventFolder& events, const std::string& action, const Args& words) {
  if (words.size() != 1) throw UsageError("event " + action + " takes one NAME");
  std::u16string name = Utf8ToUtf16(words[0]);
  DWORD error = 0;
  if (action == "delete") {
    if (!events.Discard(name, error)) Refuse(error, words[0]);
    return kExitDone;
  }
  auto event = events.Open(name, 0, error);
  if (!event) Refuse(error, words[0]);
  action == "set" ? event->Set() : event->Reset();
  event.reset();
  if (auto state = events.Find(name)) std::cout << Line(name, *state) << "\n";
  return kExitDone;
}

int Show(EventFolder& events, const Args& words) {
  if (words.size() > 1) throw UsageError("event show takes at most one NAME");
  if (words.size() == 1) {
    auto state = events.Find(Utf8ToUtf16(words[0]));
    if (!state) throw CommandError("no event " + words[0]);
    std::cout << Line(Utf8ToUtf16(words[0]), *state) << "\n";
    return kExitDone;
  }
  for (const auto& [name, state] : events.List()) std::cout << Line(name, state) << "\n";
  return kExitDone;
}

int RunEvent(const Args& args) {
  if (args.size() < 2) throw UsageError("event takes a machine folder and an action");
  const std::string& dir = args[0];
  const std::string& action = args[1];
  Args words(args.begin() + 2, args.end());
  if (action != "create" && action != "set" && action != "reset" && action != "delete" && action != "show") {
    throw UsageError("event action is create, set, reset, delete or show, not '" + action + "'");
  }
  Machine::Open(dir, MachineAccess::ReadOnly);
  EventFolder events(dir);
  if (action == "create") return Create(events, words);
  if (action == "show") return Show(events, words);
  return Change(events, action, words);
}

}  // namespace

const Subcommand kEventCommand{
    "event",
    "  machine event DIR create NAME [--type manual|auto] [--state set|reset]\n"
    "      a named event that lasts until deleted, as another program would hold it\n"
    "      (default: manual reset, reset)\n"
    "  machine event DIR set|reset NAME\n"
    "  machine event DIR delete NAME\n"
    "      ends what create began; the event lasts while a program holds it\n"
    "  machine event DIR show [NAME]\n"
    "      the events that exist: name, type, state, and kept or held\n",
    RunEvent};

}  // namespace vh::tool
