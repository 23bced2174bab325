// The machine mounts a volume with the file systems it was given, asking
// them in their order; it knows none of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/file_systems.h"

namespace vhtest {
namespace {

// Records, in call order, which recognizer Mount asked; each test case clears it first.
std::vector<std::string> g_asked;

// Does nothing; only a non-null driver coming back from Mount matters to these cases.
class NamedDriver : public vh::FileSystemDriver {
 public:
  NTSTATUS FsControl(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t&) override {
    return STATUS_SUCCESS;
  }
  NTSTATUS QueryVolumeInformation(std::uint32_t, void*, std::uint32_t, std::uint32_t&) override {
    return STATUS_SUCCESS;
  }
  NTSTATUS OpenFile(const std::vector<std::u16string>&, const vh::OpenRequest&, std::shared_ptr<vh::FileObject>&,
                    ULONG_PTR&) override {
    return STATUS_SUCCESS;
  }
  NTSTATUS DeleteFile(const std::vector<std::u16string>&) override { return STATUS_SUCCESS; }
};

// Returning null without touching the status means "not mine", and Mount goes on to the next
// recognizer.
std::shared_ptr<vh::FileSystemDriver> Declines(const vh::Drive&, NTSTATUS&) {
  g_asked.push_back("declines");
  return nullptr;
}

// An error status with a null driver stops the search: in the DamageEndsTheSearch case, Takes is
// never asked and the status is kept.
std::shared_ptr<vh::FileSystemDriver> FindsDamage(const vh::Drive&, NTSTATUS& status) {
  g_asked.push_back("finds damage");
  status = STATUS_DISK_CORRUPT_ERROR;
  return nullptr;
}

std::shared_ptr<vh::FileSystemDriver> Takes(const vh::Drive&, NTSTATUS&) {
  g_asked.push_back("takes");
  return std::make_shared<NamedDriver>();
}

struct MountCase {
  const char* title;
  std::vector<vh::FileSystemRecognizer> recognizers;
  NTSTATUS status;
  bool mounted;
  std::vector<std::string> asked;
};

class Mounting : public ::testing::TestWithParam<MountCase> {};

TEST_P(Mounting, AsksTheGivenFileSystemsInTurn) {
  const MountCase& c = GetParam();
  g_asked.clear();
  // The status starts as success, so the None and NoneTakesIt cases show that Mount itself writes
  // the unrecognized-volume status.
  NTSTATUS status = STATUS_SUCCESS;
  // The default Drive is enough, since no recognizer here looks at it.
  auto driver = vh::FileSystems(c.recognizers).Mount(vh::Drive{}, status);
  EXPECT_EQ(driver != nullptr, c.mounted);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(g_asked, c.asked);
}

// Each case's title becomes its test name, as in
// Recognizers/Mounting.AsksTheGivenFileSystemsInTurn/SecondTakesIt.
INSTANTIATE_TEST_SUITE_P(
    Recognizers, Mounting,
    ::testing::Values(MountCase{"None", {}, STATUS_UNRECOGNIZED_VOLUME, false, {}},
                      MountCase{"NoneTakesIt", {&Declines}, STATUS_UNRECOGNIZED_VOLUME, false, {"declines"}},
                      MountCase{"SecondTakesIt", {&Declines, &Takes}, STATUS_SUCCESS, true, {"declines", "takes"}},
                      MountCase{"DamageEndsTheSearch",
                                {&FindsDamage, &Takes},
                                STATUS_DISK_CORRUPT_ERROR,
                                false,
                                {"finds damage"}}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace vhtest
