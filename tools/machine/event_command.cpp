// machine event DIR create NAME [--type manual|auto] [--state set|reset]
// machine event DIR set|reset|delete NAME
// machine event DIR show [NAME]
#include <iostream>
#include <memory>
#include <string_view>

#include "machine/machine.h"
#include "subcommands.h"
#include "text/utf.h"

namespace vh::tool {
namespace {

constexpr NamedObjectType kEvent = NamedObjectType::Event;

// Builds one line per event: name, reset type, whether it is signalled, and whether the store
// keeps it (as create makes it) or only a program holds it.
std::string Line(const std::u16string& name, const NamedObjectState& state) {
  return Utf16ToUtf8(name) + "  " + (state.manualReset ? "manual" : "auto") + "  " +
         (state.signalled ? "set" : "reset") + "  " + (state.kept ? "kept" : "held");
}

// Turns the store's failure status into a message. Any status not listed is reported as a bad
// name, so every call ends in a CommandError and an exit status of 1.
void Refuse(NTSTATUS status, const std::string& name) {
  if (status == STATUS_OBJECT_NAME_COLLISION) throw CommandError("event " + name + " exists");
  if (status == STATUS_OBJECT_NAME_NOT_FOUND) throw CommandError("no event " + name);
  if (status == STATUS_ACCESS_DENIED) throw CommandError("cannot write the machine's events folder");
  if (status == STATUS_OBJECT_TYPE_MISMATCH) throw CommandError(name + " names an object that is not an event");
  throw CommandError("'" + name + "' is not a name an event can have");
}

// The words of an event command line.
struct EventWords {
  std::string dir;
  std::string action;
  std::string name;     // empty: show every event
  std::string type = "manual";
  std::string state = "reset";
};

// Keep is passed kept = true, which makes the event last until deleted. The printed line comes
// from a fresh Find, so it shows the state as stored rather than the requested one.
int Create(NamedObjectStore& events, const EventWords& words) {
  const bool manual = words.type == "manual";
  const bool set = words.state == "set";
  const std::string& name = words.name;
  NTSTATUS status = events.Keep(Utf8ToUtf16(name), NamedObjectState{kEvent, manual, set, true});
  if (NtError(status)) Refuse(status, name);
  std::cout << Line(Utf8ToUtf16(name), *events.Find(Utf8ToUtf16(name), kEvent)) << "\n";
  return kExitDone;
}

// delete goes straight to Discard. set and reset open a hold, change the signalled flag through
// it, and release the hold before the event is looked up again for the printed line.
int Change(NamedObjectStore& events, const std::string& action, const std::string& shown) {
  std::u16string name = Utf8ToUtf16(shown);
  if (action == "delete") {
    if (NTSTATUS status = events.Discard(name, kEvent); NtError(status)) Refuse(status, shown);
    return kExitDone;
  }
  std::unique_ptr<NamedObjectHold> event;
  if (NTSTATUS status = events.Open(name, kEvent, event); NtError(status)) Refuse(status, shown);
  // The lambda captures whether the action is "set"; for reset it stores false.
  event->Change([set = action == "set"](NamedObjectState& state) { state.signalled = set; });
  event.reset();
  if (auto state = events.Find(name, kEvent)) std::cout << Line(name, *state) << "\n";
  return kExitDone;
}

// An empty name lists every event from List. A given name with no event is a failure (exit status
// 1), not an empty listing.
int Show(NamedObjectStore& events, const std::string& wanted) {
  if (!wanted.empty()) {
    auto state = events.Find(Utf8ToUtf16(wanted), kEvent);
    if (!state) throw CommandError("no event " + wanted);
    std::cout << Line(Utf8ToUtf16(wanted), *state) << "\n";
    return kExitDone;
  }
  for (const auto& [name, state] : events.List(kEvent)) std::cout << Line(name, state) << "\n";
  return kExitDone;
}

// The machine is opened read-only for every action; changes go through the named object store, and
// no machine save follows. Any action other than create and show reaches Change, which depends on
// CLI11 allowing only set, reset or delete.
int RunEvent(const EventWords& words) {
  const std::string& action = words.action;
  auto machine = Machine::Open(words.dir, MachineAccess::ReadOnly);
  NamedObjectStore& events = machine->namedObjects();
  if (action == "create") return Create(events, words);
  if (action == "show") return Show(events, words.name);
  return Change(events, action, words.name);
}

}  // namespace

Subcommand AddEventCommand(CLI::App& machine) {
  CLI::App* event = AddSubcommand(
      machine, "event",
    "  machine event DIR create NAME [--type manual|auto] [--state set|reset]\n"
    "      a named event that lasts until deleted, as another program would hold it\n"
    "      (default: manual reset, reset)\n"
    "  machine event DIR set|reset NAME\n"
    "  machine event DIR delete NAME\n"
    "      ends what create began; the event lasts while a program holds it\n"
    "  machine event DIR show [NAME]\n"
    "      the events that exist: name, type, state, and kept or held\n");
  auto words = std::make_shared<EventWords>();
  event->add_option("DIR", words->dir)->required();
  // Exactly one action must follow DIR.
  event->require_subcommand(1);
  for (const char* action : {"create", "set", "reset", "delete", "show"}) {
    // Each action subcommand reuses the whole event description as its help text.
    CLI::App* sub = AddSubcommand(*event, action, event->get_description());
    CLI::Option* name = sub->add_option("NAME", words->name);
    // NAME is optional only for show, where leaving it empty lists every event.
    if (std::string_view(action) != "show") name->required();
    if (std::string_view(action) == "create") {
      sub->add_option("--type", words->type)->check(CLI::IsMember({"manual", "auto"}));
      sub->add_option("--state", words->state)->check(CLI::IsMember({"set", "reset"}));
    }
    // The action is recorded once its own subcommand has been parsed; that is how RunEvent learns
    // which of the five actions was given.
    sub->parse_complete_callback([words, action] { words->action = action; });
  }
  return {event, [words] { return RunEvent(*words); }};
}

}  // namespace vh::tool
