// The registry a new machine starts with: the session manager's values the
// boot-time programs read, and the system identity keys.
#include "machine/machine.h"
#include "wintypes.h"

namespace vh {

RegistryStore DefaultHive(OsFlavour os) {
  RegistryStore hive;
  const std::u16string_view sm = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  hive.CreateKey(sm).SetValue(u"BootExecute", REG_MULTI_SZ, MultiStringData({u"autocheck autochk *"}));
  RegKey& env = hive.CreateKey(std::u16string(sm) + u"\\Environment");
  env.SetValue(u"ComSpec", REG_EXPAND_SZ, StringData(u"%SystemRoot%\\system32\\cmd.exe"));
  env.SetValue(u"Path", REG_EXPAND_SZ, StringData(u"%SystemRoot%\\system32;%SystemRoot%"));
  env.SetValue(u"windir", REG_EXPAND_SZ, StringData(u"%SystemRoot%"));
  // An empty multi-string: no paging files configured.
  hive.CreateKey(std::u16string(sm) + u"\\Memory Management")
      .SetValue(u"PagingFiles", REG_MULTI_SZ, MultiStringData({}));
  RegKey& version = hive.CreateKey(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  version.SetValue(u"CurrentVersion", REG_SZ, StringData(os == OsFlavour::Nt4 ? u"4.0" : u"5.1"));
  version.SetValue(u"SystemRoot", REG_SZ, StringData(os == OsFlavour::Nt4 ? u"C:\\WINNT" : u"C:\\WINDOWS"));
  // The product's data folder, where the profiler keeps its volume files: the folder drive A:.
  hive.CreateKey(u"SOFTWARE\\Brackmoor\\Varnholt").SetValue(u"PathName", REG_SZ, StringData(u"A:\\"));
  // The product's service, started on demand by COM activation.
  hive.CreateKey(u"SOFTWARE\\Classes\\CLSID\\{F12FCA3B-35CB-45F1-845D-8C824C505003}\\LocalServer32")
      .SetValue(u"", REG_SZ, StringData(u"\"C:\\Program Files\\Brackmoor\\VhService.exe\""));
  if (os == OsFlavour::Nt5) hive.CreateKey(u"SYSTEM\\MountedDevices");
  return hive;
}

}  // namespace vh
