/*
 * Takes the fault plan from the environment over the machine's own plan, then judges each volume
 * write before it is performed: it lets it through, fails it with an I/O error, or ends the
 * process on the planned write. The count of writes performed is written to, read from and removed
 * from a file in the machine folder. BeforeWrite must be called once per write, before the write,
 * because attempted_ numbers the writes from 1 and the planned write is matched by equality.
 */
#include "machine/volume_write_faults.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "machine/machine_error.h"
#include "ntstatus.h"

namespace vh {
namespace {

// At most 19 digits keeps every accepted text below 2^64, so stoull cannot overflow or throw here.
// An empty text, a sign, a space or any other character gives nothing.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  return std::stoull(text);
}

}  // namespace

std::optional<FaultKind> ParseFaultKind(const std::string& text) {
  if (text == "fail") return FaultKind::Fail;
  if (text == "crash") return FaultKind::Crash;
  return {};
}

const char* FaultKindName(FaultKind kind) { return kind == FaultKind::Crash ? "crash" : "fail"; }

// An unset or empty variable keeps the machine's value. For example, VH_FAULT_AT_WRITE=3 with no
// VH_FAULT keeps the machine's kind.
FaultPlan FaultPlanFromEnvironment(FaultPlan plan) {
  if (const char* at = std::getenv("VH_FAULT_AT_WRITE"); at != nullptr && *at != '\0') {
    auto n = ParseCount(at);
    if (!n) throw MachineError("VH_FAULT_AT_WRITE is a number of writes");
    plan.atWrite = *n;
  }
  if (const char* kind = std::getenv("VH_FAULT"); kind != nullptr && *kind != '\0') {
    auto k = ParseFaultKind(kind);
    if (!k) throw MachineError("VH_FAULT is fail or crash");
    plan.kind = *k;
  }
  return plan;
}

VolumeWriteFaults::VolumeWriteFaults(FaultPlan plan, std::filesystem::path machineDir)
    : plan_(plan), machineDir_(std::move(machineDir)) {}

// With atWrite 3, writes 1 and 2 count as performed and write 3 fails or crashes. Writes 4 and
// later pass again, since only an exact match is interrupted. A failed write is never counted as
// performed.
NTSTATUS VolumeWriteFaults::BeforeWrite() {
  ++attempted_;
  if (plan_.atWrite == 0 || attempted_ != plan_.atWrite) {
    ++performed_;
    return STATUS_SUCCESS;
  }
  if (plan_.kind == FaultKind::Fail) return STATUS_IO_DEVICE_ERROR;
  // A power cut: nothing more reaches the volume or the screen.
  RecordCount();
  std::fflush(stdout);
  std::fprintf(stderr, "machine: power cut before volume write %llu\n",
               static_cast<unsigned long long>(attempted_));
  std::fflush(stderr);
  ::_exit(kExitPowerCut);
}

void VolumeWriteFaults::RecordCount() const {
  // A run that performed no write and planned no fault leaves the folder untouched.
  if (performed_ == 0 && plan_.atWrite == 0) return;
  RecordVolumeWriteCount(machineDir_, performed_);
}

void RecordVolumeWriteCount(const std::filesystem::path& machineDir, std::uint64_t count) {
  std::ofstream out(machineDir / VolumeWriteFaults::kCountFile, std::ios::trunc);
  out << count << '\n';
}

std::uint64_t ReadVolumeWriteCount(const std::filesystem::path& machineDir) {
  std::ifstream in(machineDir / VolumeWriteFaults::kCountFile);
  std::string text;
  // A missing file, an empty file or a malformed first line all read as 0.
  if (!std::getline(in, text)) return 0;
  return ParseCount(text).value_or(0);
}

void ForgetVolumeWriteCount(const std::filesystem::path& machineDir) {
  std::error_code ignored;
  // The error_code overload makes a file that is already gone no error.
  std::filesystem::remove(machineDir / VolumeWriteFaults::kCountFile, ignored);
}

}  // namespace vh
