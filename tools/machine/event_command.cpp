// machine event DIR create NAME [--type manual|auto] [--state set|reset]
// machine event DIR set|reset|delete NAME
// machine event DIR show [NAME]
#include <iostream>

#include "machine/machine.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

constexpr NamedObjectType kEvent = NamedObjectType::Event;

std::string Line(const std::u16string& name, const NamedObjectState& state) {
  return Utf16ToUtf8(name) + "  " + (state.manualReset ? "manual" : "auto") + "  " +
         (state.signalled ? "set" : "reset") + "  " + (state.kept ? "kept" : "held");
}

void Refuse(NTSTATUS status, const std::string& name) {
  if (status == STATUS_OBJECT_NAME_COLLISION) throw CommandError("event " + name + " exists");
  if (status == STATUS_OBJECT_NAME_NOT_FOUND) throw CommandError("no event " + name);
  if (status == STATUS_ACCESS_DENIED) throw CommandError("cannot write the machine's events folder");
  throw CommandError("'" + name + "' is not a name an event can have");
}

int Create(NamedObjectStore& events, const Args& words) {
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
  NTSTATUS status = events.Keep(Utf8ToUtf16(name), NamedObjectState{kEvent, manual, set, true});
  if (NtError(status)) Refuse(status, name);
  std::cout << Line(Utf8ToUtf16(name), *events.Find(Utf8ToUtf16(name), kEvent)) << "\n";
  return kExitDone;
}

int Change(NamedObjectStore& events, const std::string& action, const Args& words) {
  if (words.size() != 1) throw UsageError("event " + action + " takes one NAME");
  std::u16string name = Utf8ToUtf16(words[0]);
  if (action == "delete") {
    if (NTSTATUS status = events.Discard(name, kEvent); NtError(status)) Refuse(status, words[0]);
    return kExitDone;
  }
  std::unique_ptr<NamedObjectHold> event;
  if (NTSTATUS status = events.Open(name, kEvent, event); NtError(status)) Refuse(status, words[0]);
  event->Change([set = action == "set"](NamedObjectState& state) { state.signalled = set; });
  event.reset();
  if (auto state = events.Find(name, kEvent)) std::cout << Line(name, *state) << "\n";
  return kExitDone;
}

int Show(NamedObjectStore& events, const Args& words) {
  if (words.size() > 1) throw UsageError("event show takes at most one NAME");
  if (words.size() == 1) {
    auto state = events.Find(Utf8ToUtf16(words[0]), kEvent);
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
  auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
  NamedObjectStore& events = machine->namedObjects();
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
