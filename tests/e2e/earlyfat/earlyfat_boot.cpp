#include "earlyfat_boot.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "catalogue_texts.h"
#include "machine/machine.h"
#include "run_program.h"
#include "sparse_copy.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

std::string RunMachine(const std::vector<std::string>& args) {
  auto r = vhtest::RunProgram(MACHINE_COMMAND, args);
  std::string text;
  for (const auto& word : args) text += word + " ";
  if (r.exitStatus != 0) throw std::runtime_error(text + "ended with " + std::to_string(r.exitStatus) + ": " + r.err);
  return r.out;
}

std::size_t ConversionAt(const std::string& text, std::size_t& end) {
  const std::size_t begin = text.find('%');
  if (begin == std::string::npos) throw std::logic_error("no conversion in: " + text);
  end = text.find_first_of("cdsx", begin);
  return begin;
}

// fsck.fat's findings without its closing count of files, which counted the marker.
std::string WithoutSummary(const std::string& findings) {
  const std::size_t last = findings.rfind('\n', findings.empty() ? 0 : findings.size() - 2);
  return last == std::string::npos ? findings : findings.substr(0, last + 1);
}

vh::MachineConfig Config(bool nt5) {
  vh::MachineConfig config;
  config.os = nt5 ? vh::OsFlavour::Nt5 : vh::OsFlavour::Nt4;
  return config;
}

}  // namespace

std::string Text(ULONG id) {
  static const std::map<ULONG, const char16_t*> catalogue = vhtest::catalogues::FatCatalogue();
  auto found = catalogue.find(id);
  if (found == catalogue.end() || found->second == nullptr) {
    throw std::logic_error("no fixed catalogue text " + std::to_string(id));
  }
  return vh::Utf16ToUtf8(found->second);
}

std::string Format(ULONG id, const std::string& value) {
  const std::string text = Text(id);
  std::size_t end = 0;
  const std::size_t begin = ConversionAt(text, end);
  return text.substr(0, begin) + value + text.substr(end + 1);
}

std::string Format(ULONG id, std::int64_t number) {
  const std::string text = Text(id);
  std::size_t end = 0;
  const std::size_t begin = ConversionAt(text, end);
  const std::string spec = text.substr(begin, end + 1 - begin);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%*d", std::atoi(spec.c_str() + 1),
                static_cast<int>(static_cast<std::int32_t>(number)));
  return text.substr(0, begin) + digits + text.substr(end + 1);
}

std::string Confirmation(const std::vector<int>& lastSecondShown) {
  std::string screen = Format(37, "C");
  for (int last : lastSecondShown) {
    screen += Text(38);
    for (int seconds = 10; seconds >= last; --seconds) screen += Format(35, seconds);
    screen += "\n";
  }
  return screen;
}

std::string ConfirmedRunScreen(int lastSecond, std::int64_t bytesPerCluster, std::int64_t clusters) {
  return "\r\n" + Confirmation({lastSecond}) + Text(1) + kSecondBannerLine + Format(172, "C") + Text(173) +
         Format(176, bytesPerCluster) + Format(178, clusters) + "\n" + Text(40) + Text(41);
}

std::string UpToStages(const std::string& screen) { return screen.substr(0, screen.find("*** STAGE 1 ***")); }

std::string StagesOf(const std::string& screen) {
  const std::size_t at = screen.find("*** STAGE 1 ***");
  return at == std::string::npos ? "" : screen.substr(at);
}

EarlyFatBoot::EarlyFatBoot(bool nt5) : machine_(Config(nt5), {{'C', 1 << 20}}) {}

void EarlyFatBoot::MakeVolume(const FatFormat& format) {
  MakeFatImage(image(), format);
  PutFatFile(image(), "README.TXT", "read me\r\n");
  MakeFatFolder(image(), "Program Files");
  MakeFatFolder(image(), "Program Files/Varnholt Tools");
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + " of a file spread over clusters\n";
  PutFatFile(image(), "Program Files/Varnholt Tools/A file with a long name.log", big);
  PutFatFile(image(), "Program Files/empty", "");
  PutFatFile(image(), "Second.bin", big.substr(100, 40000));
}

void EarlyFatBoot::Schedule(const std::vector<std::string>& words) {
  std::vector<std::string> args{"schedule", dir(), "C:", "EarlyFat"};
  args.insert(args.end(), words.begin(), words.end());
  RunMachine(args);
}

void EarlyFatBoot::SetBootExecute(const std::string& entries) {
  RunMachine({"reg", dir(), "set", kSessionManager, "BootExecute", "REG_MULTI_SZ", entries});
}

std::vector<std::string> EarlyFatBoot::BootExecute() const {
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly);
  const vh::RegKey* key = machine->registry().FindKey(vh::Utf8ToUtf16(kSessionManager));
  const vh::RegValue* value = key != nullptr ? key->FindValue(u"BootExecute") : nullptr;
  std::vector<std::string> entries;
  if (value == nullptr) return entries;
  for (const auto& entry : vh::MultiStringEntries(value->data).value_or(std::vector<std::u16string>{})) {
    entries.push_back(vh::Utf16ToUtf8(entry));
  }
  return entries;
}

Boots EarlyFatBoot::Boot(const std::vector<std::string>& args) {
  std::vector<std::string> command{"boot", dir(), "--clock", "virtual"};
  command.insert(command.end(), args.begin(), args.end());
  auto r = vhtest::RunProgram(MACHINE_COMMAND, command);
  if (std::find(args.begin(), args.end(), "crash") == args.end()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err.rfind("machine: power cut before volume write ", 0), 0u) << r.err;
  }
  Boots boots;
  boots.exitStatus = r.exitStatus;
  boots.output = r.out;
  std::vector<std::size_t> starts;
  // Each boot begins with "--- boot N ---" and the last line sums them up; a
  // screen whose last line has no line end runs straight into the next one.
  for (std::size_t at = r.out.find("--- "); at != std::string::npos; at = r.out.find("--- ", at + 4)) {
    starts.push_back(at);
    at = r.out.find(" ---", at + 4);
    if (at == std::string::npos) break;
  }
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::string boot = r.out.substr(starts[i], starts[i + 1] - starts[i]);
    const std::size_t entry = boot.find("\n[EarlyFat ");
    const std::size_t screen = entry == std::string::npos ? std::string::npos : boot.find("]\n", entry);
    boots.screens.push_back(screen == std::string::npos ? "" : boot.substr(screen + 2));
  }
  if (!starts.empty()) {
    boots.summary = r.out.substr(starts.back());
    if (!boots.summary.empty() && boots.summary.back() == '\n') boots.summary.pop_back();
    // "...; N volume writes ---": the count apart, the line as without writes.
    const std::size_t count = boots.summary.find("; ");
    if (count != std::string::npos) {
      boots.volumeWrites = std::stoll(boots.summary.substr(count + 2));
      boots.summary = boots.summary.substr(0, count) + " ---";
    }
  }
  return boots;
}

void EarlyFatBoot::RecordFiles() {
  files_.clear();
  for (const std::string& path : ListFatTree(image())) {
    if (path == "/Zudozeze.dat") continue;
    std::string& bytes = files_[path];
    bytes = path.back() == '/' ? "" : GetFatFile(image(), path.substr(1));
  }
  RecordFindings();
}

void EarlyFatBoot::RecordFindings() { findings_ = FatCheckFindings(image()); }

void EarlyFatBoot::KeepImage() { CopySparse(image(), image() + ".before"); }

void EarlyFatBoot::ExpectFilesIntact(const std::string& ignored) {
  std::map<std::string, std::string> now;
  for (const std::string& path : ListFatTree(image())) {
    if (path.back() == '/') {
      now[path] = "";
    } else if (path == ignored && files_.count(path) != 0) {
      now[path] = files_.at(path);
    } else {
      now[path] = GetFatFile(image(), path.substr(1));
    }
  }
  EXPECT_EQ(now.count("/Zudozeze.dat"), 0u) << "the marker is still there";
  EXPECT_TRUE(now == files_) << "files changed, lost or added";
  EXPECT_EQ(WithoutSummary(FatCheckFindings(image())), WithoutSummary(findings_));
}

void EarlyFatBoot::ExpectImageUnchanged() {
  EXPECT_TRUE(vhtest::SameFileBytes(image(), image() + ".before")) << "the image was written";
}

std::string EarlyFatBoot::FolderFile(const std::string& name) const {
  const fs::path path = machine_.folder_a() / name;
  return fs::exists(path) ? vhtest::ReadFileBytes(path) : "";
}

}  // namespace vhtest::e2e
