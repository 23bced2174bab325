// A program's keyboard is the machine's, or the one VH_KEYBOARD names for
// the run; a keyboard setting that cannot work ends the run before it starts.
#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_machine.h"

namespace {

// One run of the probe: the machine's key script, an optional VH_KEYBOARD value, and the exact
// exit status, stdout and stderr expected.
struct LoaderCase {
  const char* machineScript;
  const char* override;  // VH_KEYBOARD, empty: not set
  int exitStatus;
  const char* out;
  const char* err;
};

// The first case uses the machine's script; the next ones replace it. The third case shows the
// kind word and the key letter accepted in upper case. Each rejected setting exits with 3 and
// writes nothing to stdout.
const LoaderCase kLoaderCases[] = {
    {"2s:n", "", 0, "Press a key\nanswer=4\n", ""},
    {"2s:n", "script:1s:esc", 0, "Press a key\nanswer=2\n", ""},
    {"2s:n", "SCRIPT:1s:Y", 0, "Press a key\nanswer=3\n", ""},
    {"2s:n", "none", 0, "ULIB: Unable to open keyboard device, status=0xc0000034.\nanswer=0\n", ""},
    {"2s:n", "mouse", 3, "", "keyboard_probe: VH_KEYBOARD is none, terminal, script:KEYS or script-input, not 'mouse'\n"},
    {"2s:n", "script:2x:y", 3, "",
     "keyboard_probe: key script item 1 '2x:y': a time is SECONDS followed by 's:', as in 2s:y\n"},
    {"y;n", "", 3, "", "keyboard_probe: key script item 1 'y;n': a key is esc or a letter\n"},
};

TEST(KeyboardLoader, MachineSettingOrOverride) {
  for (const auto& c : kLoaderCases) {
    // Labels each failure with its case, since one test loops over all of them.
    SCOPED_TRACE(std::string(c.machineScript) + " / " + c.override);
    vh::MachineConfig config;
    config.keyboard = vh::KeyboardKind::Script;
    config.keyScript = c.machineScript;
    vhtest::TempMachine machine(config);
    std::map<std::string, std::string> env{{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "virtual"}};
    // An empty override leaves VH_KEYBOARD unset, rather than set to an empty string.
    if (*c.override != 0) env["VH_KEYBOARD"] = c.override;
    vhtest::ProgramResult result = vhtest::RunProgram(KEYBOARD_PROBE, {}, env);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
