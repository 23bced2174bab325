/*
 * Scans the root directory's slots in order up to the end marker and takes the first slot marked
 * as a label that is neither deleted nor a long-name entry.
 */
#include "fs/fat/fat_root_directory.h"

#include "fs/fat/fat_directory.h"
#include "text/utf.h"

namespace vh::fat {
namespace {

constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kAttributeLongName = 0x0F;
constexpr std::uint8_t kKanjiLeadE5 = 0x05;  // a first name byte of 0xE5, stored as 0x05

}  // namespace

NTSTATUS ReadVolumeLabel(const FatVolume& volume, FatTable& fat, std::u16string& label) {
  label.clear();
  FatDirectory root;
  if (NTSTATUS s = root.Load(volume, fat, 0); NtError(s)) return s;
  for (std::size_t i = 0; i < root.SlotCount(); ++i) {
    const std::uint8_t* entry = root.Slot(i);
    if (entry[0] == kEndOfDirectory) break;
    const std::uint8_t attributes = entry[11];
    if (entry[0] == kDeletedEntry || attributes == kAttributeLongName || !(attributes & kAttributeVolumeLabel))
      continue;
    std::string name(reinterpret_cast<const char*>(entry), 11);
    // A stored 0x05 is put back as the byte it stands for. The 11 bytes form one string with
    // trailing spaces cut and no dot between base and extension.
    if (static_cast<std::uint8_t>(name[0]) == kKanjiLeadE5) name[0] = static_cast<char>(kDeletedEntry);
    name.erase(name.find_last_not_of(' ') + 1);
    label = AnsiToUtf16(name);
    break;
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
