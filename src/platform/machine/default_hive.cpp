// The registry a new machine starts with: the session manager's values the
// boot-time programs read, and the system identity keys.
#include "machine/machine.h"
#include "wintypes.h"

namespace vh {
namespace {

std::vector<std::uint8_t> Wide(std::u16string_view text, bool terminate = true) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

// A multi-string: each entry terminated, the list ended by an empty entry.
std::vector<std::uint8_t> Multi(std::initializer_list<std::u16string_view> entries) {
  std::vector<std::uint8_t> out;
  for (auto e : entries) {
    auto w = Wide(e);
    out.insert(out.end(), w.begin(), w.end());
  }
  out.insert(out.end(), {0, 0});
  return out;
}

}  // namespace

RegistryStore DefaultHive(OsFlavour os) {
  RegistryStore hive;
  const std::u16string_view sm = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  hive.CreateKey(sm).SetValue(u"BootExecute", REG_MULTI_SZ, Multi({u"autocheck autochk *"}));
  RegKey& env = hive.CreateKey(std::u16string(sm) + u"\\Environment");
  env.SetValue(u"ComSpec", REG_EXPAND_SZ, Wide(u"%SystemRoot%\\system32\\cmd.exe"));
  env.SetValue(u"Path", REG_EXPAND_SZ, Wide(u"%SystemRoot%\\system32;%SystemRoot%"));
  env.SetValue(u"windir", REG_EXPAND_SZ, Wide(u"%SystemRoot%"));
  // An empty multi-string: no paging files configured.
  hive.CreateKey(std::u16string(sm) + u"\\Memory Management").SetValue(u"PagingFiles", REG_MULTI_SZ, Multi({}));
  RegKey& version = hive.CreateKey(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  version.SetValue(u"CurrentVersion", REG_SZ, Wide(os == OsFlavour::Nt4 ? u"4.0" : u"5.1"));
  version.SetValue(u"SystemRoot", REG_SZ, Wide(os == OsFlavour::Nt4 ? u"C:\\WINNT" : u"C:\\WINDOWS"));
  if (os == OsFlavour::Nt5) hive.CreateKey(u"SYSTEM\\MountedDevices");
  return hive;
}

}  // namespace vh
