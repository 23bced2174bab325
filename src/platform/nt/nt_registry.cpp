// Registry keys of the machine's local-machine hive under \Registry\Machine.
#include <cstring>

#include "machine/machine_error.h"
#include "machine/process.h"
#include "nt/nt_names.h"
#include "nt/ntapi.h"
#include "text/utf.h"

using vh::KeyObject;
using vh::Process;

namespace vh::nt {

// A relative name is joined only when the root handle is a key; with no root, or a root of another
// kind, the name comes back unchanged. Example: root path Software and name Vendor give
// \Registry\Machine\Software\Vendor, and an empty name gives the root key's own full path.
std::u16string ObjectName(POBJECT_ATTRIBUTES attributes) {
  std::u16string name = ToString(attributes->ObjectName);
  if (attributes->RootDirectory == nullptr) return name;
  auto root = Process::Current().handles().GetAs<KeyObject>(attributes->RootDirectory);
  if (!root) return name;
  return u"\\Registry\\Machine\\" + root->path() + (name.empty() ? u"" : u"\\" + name);
}

}  // namespace vh::nt

namespace {

constexpr std::u16string_view kMachineRoot = u"\\Registry\\Machine";

// Each check passes if any one of its specific or generic bits is set; GENERIC_ALL grants both
// reading and writing.
bool MayWrite(ACCESS_MASK access) { return (access & (KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) != 0; }
bool MayRead(ACCESS_MASK access) { return (access & (KEY_QUERY_VALUE | GENERIC_READ | GENERIC_ALL)) != 0; }

}  // namespace

NTSTATUS NtOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes) {
  if (KeyHandle == nullptr || ObjectAttributes == nullptr) return STATUS_INVALID_PARAMETER;
  std::u16string name = vh::nt::ObjectName(ObjectAttributes);
  std::u16string_view view = name;
  // The name must begin with \Registry\Machine in any case, and the next character, if there is
  // one, must be a backslash, so \Registry\MachineX is rejected.
  if (view.size() < kMachineRoot.size() || !vh::EqualsNoCase(view.substr(0, kMachineRoot.size()), kMachineRoot) ||
      (view.size() > kMachineRoot.size() && view[kMachineRoot.size()] != u'\\')) {
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  // Strips the root and its separator. For the bare root, min keeps the removal inside the string
  // and leaves an empty path, which names the hive root.
  view.remove_prefix(std::min(view.size(), kMachineRoot.size() + 1));
  if (Process::Current().machine().registry().FindKey(view) == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  *KeyHandle = Process::Current().handles().Insert(std::make_shared<KeyObject>(std::u16string(view), DesiredAccess));
  return STATUS_SUCCESS;
}

NTSTATUS NtQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                         ULONG Length, PULONG ResultLength) {
  auto key = Process::Current().handles().GetAs<KeyObject>(KeyHandle);
  if (!key) return STATUS_INVALID_HANDLE;
  if (!MayRead(key->access())) return STATUS_ACCESS_DENIED;
  // Only the partial information class is served.
  if (KeyValueInformationClass != KeyValuePartialInformation) return STATUS_INVALID_INFO_CLASS;
  const vh::RegKey* node = Process::Current().machine().registry().FindKey(key->path());
  if (node == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;  // deleted since it was opened
  const vh::RegValue* value = node->FindValue(vh::nt::ToString(ValueName));
  if (value == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  auto dataLength = static_cast<ULONG>(value->data.size());
  ULONG needed = KEY_VALUE_PARTIAL_INFORMATION_HEADER + dataLength;
  // The full size is reported even when the buffer is too small, so the caller can retry with that
  // size.
  if (ResultLength != nullptr) *ResultLength = needed;
  if (KeyValueInformation == nullptr || Length < KEY_VALUE_PARTIAL_INFORMATION_HEADER) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  auto* out = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(KeyValueInformation);
  out->TitleIndex = 0;
  out->Type = value->type;
  out->DataLength = dataLength;
  // Example: with Length four bytes past the header and 10 bytes of data, four bytes are copied,
  // DataLength still says 10, and the status is STATUS_BUFFER_OVERFLOW.
  ULONG room = Length - KEY_VALUE_PARTIAL_INFORMATION_HEADER;
  std::memcpy(out->Data, value->data.data(), std::min(room, dataLength));
  return room < dataLength ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS NtSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG, ULONG Type, PVOID Data, ULONG DataSize) {
  auto key = Process::Current().handles().GetAs<KeyObject>(KeyHandle);
  if (!key) return STATUS_INVALID_HANDLE;
  vh::Machine& machine = Process::Current().machine();
  // A write needs both write access on the handle and a writable machine.
  if (!MayWrite(key->access()) || !machine.writable()) return STATUS_ACCESS_DENIED;
  vh::RegKey* node = machine.registry().FindKey(key->path());
  if (node == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  std::u16string name = vh::nt::ToString(ValueName);
  std::optional<vh::RegValue> previous;
  // The old value is copied before it is overwritten, so the change can be undone if saving fails.
  if (const vh::RegValue* old = node->FindValue(name)) previous = *old;
  const auto* bytes = static_cast<const std::uint8_t*>(Data);
  node->SetValue(name, Type, std::vector<std::uint8_t>(bytes, bytes + DataSize));
  try {
    // The tree is changed in memory first and then saved. On failure the old value is set back, or
    // a newly added value is removed, so memory matches the store.
    machine.SaveRegistry();
  } catch (const vh::MachineError&) {
    // The store could not be written: the change does not happen.
    if (previous) {
      node->SetValue(name, previous->type, previous->data);
    } else {
      node->DeleteValue(name);
    }
    return STATUS_IO_DEVICE_ERROR;
  }
  return STATUS_SUCCESS;
}
