// Asking for a boot-time run as the product's other components do: the
// marker file in the volume's root and the program's entry in BootExecute.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vh::tool {

inline constexpr std::u16string_view kMarkerFile = u"Zudozeze.dat";

// Writes the marker into the root of volume drive letter; a std::runtime_error
// with the status when it cannot be written.
void WriteMarker(const std::filesystem::path& machineDir, char letter);
// Removes the marker when it is there.
void DeleteMarker(const std::filesystem::path& machineDir, char letter);

// The marker, and the entry "PROGRAM X: WORDS..." in BootExecute (replacing
// the program's old entry in place). The entries as they are now.
std::vector<std::u16string> ScheduleBootRun(const std::filesystem::path& machineDir, char letter,
                                            const std::string& program, const std::vector<std::string>& words);

}  // namespace vh::tool
