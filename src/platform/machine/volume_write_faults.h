// Interruptions on purpose. The machine can make the Nth write to a volume
// device fail with an I/O error (the program sees the error and must end
// cleanly) or end the process at once without performing it (a power cut),
// so a test can stop a run at every write in turn and check what the volume
// holds. A process counts the volume writes it performed and leaves the count
// in the machine folder's file volume-writes when it ends, so the test knows
// how many writes there are to try.
//
// The plan comes from machine.ini (fault-at-write = N, fault = fail|crash)
// or, for one run, from the environment (VH_FAULT_AT_WRITE, VH_FAULT).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "wintypes.h"

namespace vh {

// The exit status of a process ended by a power cut.
inline constexpr int kExitPowerCut = 202;

enum class FaultKind { Fail, Crash };

struct FaultPlan {
  std::uint64_t atWrite = 0;  // the write to interrupt, counted from 1; 0 for none
  FaultKind kind = FaultKind::Fail;
};

std::optional<FaultKind> ParseFaultKind(const std::string& text);
const char* FaultKindName(FaultKind kind);

// The machine's plan with the environment's overrides; a MachineError names
// a malformed variable.
FaultPlan FaultPlanFromEnvironment(FaultPlan machinePlan);

class VolumeWriteFaults {
 public:
  static constexpr const char* kCountFile = "volume-writes";

  VolumeWriteFaults(FaultPlan plan, std::filesystem::path machineDir);

  // Called before every volume write: STATUS_SUCCESS to perform it, an I/O
  // error for the failing write. The crashing write ends the process here.
  NTSTATUS BeforeWrite();
  std::uint64_t performed() const { return performed_; }
  // Leaves the count in the machine folder (when there is anything to tell).
  void RecordCount() const;

 private:
  FaultPlan plan_;
  std::filesystem::path machineDir_;
  std::uint64_t attempted_ = 0;
  std::uint64_t performed_ = 0;
};

// The count the last process left in a machine folder; 0 when it left none.
std::uint64_t ReadVolumeWriteCount(const std::filesystem::path& machineDir);
void RecordVolumeWriteCount(const std::filesystem::path& machineDir, std::uint64_t count);
void ForgetVolumeWriteCount(const std::filesystem::path& machineDir);

}  // namespace vh
