// machine event DIR create NAME [--type manual|auto] [--state set|reset]
// machine event DIR set|reset|delete NAME
// machine event DIR show [NAME]
#include <iostream>
#include <memory>
#include <string_view>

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

// The words of an event command line.
struct EventWords {
  std::string dir;
  std::string action;
  std::string name;     // empty: show every event
  std::string type = "manual";
  std::string state = "reset";
};

int Create(EventFolder& events, const EventWords& words) {
  const bool manual = words.type == "manual";
  const bool set = words.state == "set";
  const std::string& name = words.name;
  DWORD error = 0;
  if (!events.Keep(Utf8ToUtf16(name), manual, set, error)) Refuse(error, name);
  std::cout << Line(Utf8ToUtf16(name), *events.Find(Utf8ToUtf16(name))) << "\n";
  return kExitDone;
}

int Change(EventFolder& events, const std::string& action, const std::string& shown) {
  std::u16string name = Utf8ToUtf16(shown);
  DWORD error = 0;
  if (action == "delete") {
    if (!events.Discard(name, error)) Refuse(error, shown);
    return kExitDone;
  }
  auto event = events.Open(name, 0, error);
  if (!event) Refuse(error, shown);
  action == "set" ? event->Set() : event->Reset();
  event.reset();
  if (auto state = events.Find(name)) std::cout << Line(name, *state) << "\n";
  return kExitDone;
}

int Show(EventFolder& events, const std::string& wanted) {
  if (!wanted.empty()) {
    auto state = events.Find(Utf8ToUtf16(wanted));
    if (!state) throw CommandError("no event " + wanted);
    std::cout << Line(Utf8ToUtf16(wanted), *state) << "\n";
    return kExitDone;
  }
  for (const auto& [name, state] : events.List()) std::cout << Line(name, state) << "\n";
  return kExitDone;
}

int RunEvent(const EventWords& words) {
  const std::string& dir = words.dir;
  const std::string& action = words.action;
  Machine::Open(dir, MachineAccess::ReadOnly);
  EventFolder events(dir);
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
  event->require_subcommand(1);
  for (const char* action : {"create", "set", "reset", "delete", "show"}) {
    CLI::App* sub = AddSubcommand(*event, action, event->get_description());
    CLI::Option* name = sub->add_option("NAME", words->name);
    if (std::string_view(action) != "show") name->required();
    if (std::string_view(action) == "create") {
      sub->add_option("--type", words->type)->check(CLI::IsMember({"manual", "auto"}));
      sub->add_option("--state", words->state)->check(CLI::IsMember({"set", "reset"}));
    }
    sub->parse_complete_callback([words, action] { words->action = action; });
  }
  return {event, [words] { return RunEvent(*words); }};
}

}  // namespace vh::tool
