/*
 * Acts on the clients' commands one at a time on the thread that calls Run. COM threads only Post
 * tasks into tasks_ under mutex_ and wake changed_. Because of this, job_ and each session's
 * connected flag are touched by one thread only. A heartbeat thread sends kHeartbeat every 20
 * seconds to the sessions still in connected_. StartJob checks the user, the running job, the file
 * system and writeability in turn, then either schedules a boot-time run or spawns a VolumeJob
 * whose end is posted back as JobEnded. Run ends on End or, when started by activation, once
 * Unneeded holds.
 */
#include "service.h"

#include <fstream>

#include "boot_schedule.h"
#include "machine/machine.h"
#include "service_commands.h"
#include "text/utf.h"
#include "vhlib/vhlib.h"
#include "win32/synch.h"
#include "win32/system_info.h"
#include "win32/volumes.h"

namespace vh::service {
namespace {

// The heartbeat's period, looked at each second so that an end is not held up.
constexpr int kHeartbeatSeconds = 20;
// Size in WCHARs of the buffer that receives the file system's name.
constexpr DWORD kFileSystemNameChars = 32;

}  // namespace

// The old sink is released before the new one gets its own reference. Holding mutex_ keeps the
// swap from landing in the middle of a Send.
void Session::SetSink(IDataObject* sink) {
  std::lock_guard lock(mutex_);
  if (sink_ != nullptr) sink_->Release();
  sink_ = sink;
  if (sink_ != nullptr) sink_->AddRef();
}

void Session::Release() { SetSink(nullptr); }

// Without a sink this is false and nothing is sent.
bool Session::Send(std::uint32_t command, const Bytes& payload) {
  std::lock_guard lock(mutex_);
  return sink_ != nullptr && sender_.Send(sink_, command, payload);
}

Service::Service(Settings settings) : settings_(std::move(settings)) {}

// Reopens the log in append mode for each line; its own lock keeps lines from several threads
// whole.
void Service::Log(const std::string& line) {
  std::lock_guard lock(logMutex_);
  std::ofstream(settings_.machineDir / "vh-service.log", std::ios::app) << "service: " << line << "\n";
}

void Service::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

void Service::End() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  changed_.notify_all();
}

// served_ never goes back to false, so an activated service does not end before its first client
// has come.
void Service::SessionBegins() {
  std::lock_guard lock(mutex_);
  ++sessions_;
  served_ = true;
}

// Called from the data object's destructor on a COM thread. Posting the cleanup puts it after
// every block this session delivered earlier, and the decrement wakes Run to re-check Unneeded.
void Service::SessionEnds(std::shared_ptr<Session> session) {
  Post([this, session] {
    session->connected = false;
    session->Release();
    std::lock_guard lock(mutex_);
    --sessions_;
    changed_.notify_all();
  });
}

void Service::Deliver(std::shared_ptr<Session> session, Block block) {
  Post([this, session, block = std::move(block)] { Dispatch(session, block); });
}

void Service::Run() {
  Log("started" + std::string(settings_.embedding ? " by activation" : ""));
  std::thread heartbeat([this] { Heartbeats(); });
  std::unique_lock lock(mutex_);
  for (;;) {
    // Wakes for a task, for End, or when the activated service is no longer needed.
    changed_.wait(lock, [this] { return ending_ || !tasks_.empty() || Unneeded(); });
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // The lock is dropped while a task runs, because tasks such as SessionEnds and StartJob take
      // mutex_ themselves and COM threads must keep posting meanwhile.
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    // Reached only with an empty queue, so tasks queued before End still run.
    if (ending_ || Unneeded()) break;
  }
  // Set also for the Unneeded exit, so the heartbeat thread returns within its next second.
  ending_ = true;
  lock.unlock();
  heartbeat.join();
  // A run in progress is stopped through its own abort and waited for.
  if (job_) {
    job_->run->Stop();
    // Destroying the VolumeJob joins its watch thread, so this waits for the program to exit. The
    // JobEnded it posts is never run.
    job_->run.reset();
  }
  Log("ended");
}

// Example: activated, one client came and went, no job, so true. A service started from the
// console is never unneeded and stops only through End.
bool Service::Unneeded() const { return settings_.embedding && served_ && sessions_ == 0 && !jobRunning_; }

void Service::Heartbeats() {
  for (int second = 1;; ++second) {
    Sleep(1000);
    std::vector<std::shared_ptr<Session>> listeners;
    {
      std::lock_guard lock(mutex_);
      if (ending_) return;
      // Only seconds 20, 40 and so on go past here; the other seconds only check ending_.
      if (second % kHeartbeatSeconds != 0) continue;
      std::erase_if(connected_, [](const auto& weak) { return weak.expired(); });
      for (const auto& weak : connected_) {
        if (auto session = weak.lock()) listeners.push_back(session);
      }
    }
    // Sends happen outside mutex_ because each is a round trip to the client that may block.
    for (const auto& session : listeners) session->Send(kHeartbeat);
  }
}

void Service::Dispatch(const std::shared_ptr<Session>& session, const Block& block) {
  switch (block.command) {
    case kConnect:
      Connect(session, block);
      return;
    case kDisconnect:
    case kDisconnectLast: {
      // A disconnect from a session that is not connected is ignored. Only kDisconnectLast also
      // lets go of the client's sink.
      if (!session->connected) return;
      Log("client disconnected");
      session->connected = false;
      std::lock_guard lock(mutex_);
      std::erase_if(connected_, [&](const auto& weak) { return weak.lock() == session; });
      if (block.command == kDisconnectLast) session->Release();
      return;
    }
    case kJobStart:
      // Job commands count only from a session whose computer name was accepted by Connect.
      if (session->connected) StartJob(session, block);
      return;
    case kJobStop:
      if (session->connected) StopJob(session, block);
      return;
    default:
      Log("command " + std::to_string(block.command) + " ignored");
  }
}

// The computer name in the payload must match this machine's, ignoring case. On a mismatch nothing
// is sent back, so the client never hears kReady.
void Service::Connect(const std::shared_ptr<Session>& session, const Block& block) {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  std::u16string client = ConnectComputerName(block.payload);
  if (!GetComputerNameW(name, &size) || !EqualsNoCase(client, name)) {
    Log("connection from computer '" + Utf16ToUtf8(client) + "' refused: not this machine");
    return;
  }
  Log("client connected");
  session->connected = true;
  {
    std::lock_guard lock(mutex_);
    connected_.push_back(session);
  }
  session->Send(kReady);
}

// Every refusal logs a line, sends any specific notice, then kEngineFailedToStart, each echoing
// the request. Example: "\\.\c:\" gives letter 'C', volume "C:" and root "C:\".
void Service::StartJob(const std::shared_ptr<Session>& session, const Block& block) {
  auto request = ReadJobRequest(block.payload);
  if (!request) {
    Log("job request without a volume refused");
    session->Send(kEngineFailedToStart);
    return;
  }
  std::string volume = std::string(1, request->letter) + ":";
  auto refuse = [&](const std::string& why, std::optional<std::uint32_t> notice = std::nullopt) {
    Log("job on " + volume + " refused: " + why);
    if (notice) session->Send(*notice, block.payload);
    session->Send(kEngineFailedToStart, block.payload);
  };
  // The machine's user as it is now: the setting may have changed since the service started.
  if (!Machine::Open(settings_.machineDir, MachineAccess::ReadOnly)->config().administrator) {
    refuse("the user is not an administrator of this machine");
    return;
  }
  // One job at a time on any volume; a second request gets kVolumeInUse first.
  if (job_) {
    refuse("a job runs on " + std::string(1, job_->letter) + ":", kVolumeInUse);
    return;
  }
  std::u16string root = std::u16string(1, static_cast<char16_t>(request->letter)) + u":\\";
  WCHAR fileSystem[kFileSystemNameChars] = {};
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, kFileSystemNameChars)) {
    refuse("no file system the service knows");
    return;
  }
  std::string system = Utf16ToUtf8(fileSystem);
  bool ntfs = system == "NTFS";
  // rfind at 0 is a prefix test: "FAT", "FAT32" and similar pass, while any other name but "NTFS"
  // is refused.
  if (!ntfs && system.rfind("FAT", 0) != 0) {
    refuse("file system " + system + " is not one the service handles");
    return;
  }
  DWORD writeError = 0;
  if (!IsVolumeWriteable(root.c_str(), &writeError)) {
    refuse("the volume cannot be written", kVolumeNotWriteable);
    return;
  }
  std::string program = ntfs ? "EarlyNtfs" : "EarlyFat";
  std::vector<std::string> words;
  // The NTFS program does the whole job (every file pass and the MFT's own pieces) only when
  // asked, and takes the NTFS 3.x volumes of later systems only when told.
  if (ntfs) words = {"FILES=FULL", "MFT=MIN", "NTFS3=YES"};

  // Nothing runs now, so accepted and ended are sent one after the other.
  if (request->bootTime) {
    try {
      tool::ScheduleBootRun(settings_.machineDir, request->letter, program, words);
    } catch (const std::exception& e) {
      refuse(e.what());
      return;
    }
    Log("boot-time run of " + program + " scheduled on " + volume);
    session->Send(kJobAccepted, block.payload);
    session->Send(kJobEnded, block.payload);
    return;
  }

  // Example for NTFS: "EarlyNtfs C: FILES=FULL MFT=MIN NTFS3=YES".
  std::string commandLine = program + " " + volume;
  for (const auto& word : words) commandLine += " " + word;
  try {
    // The marker is written before the program starts. It is deleted again when Begin fails or in
    // JobEnded.
    tool::WriteMarker(settings_.machineDir, request->letter);
  } catch (const std::exception& e) {
    refuse(e.what());
    return;
  }
  auto run = std::make_unique<VolumeJob>();
  std::string error;
  VolumeJob::Start start{settings_.programs / program, commandLine, settings_.machineDir, settings_.clock,
                         settings_.machineDir / "vh-service.log"};
  Log("job on " + volume + ": " + commandLine);
  {
    std::lock_guard lock(mutex_);
    // Raised before Begin so Unneeded stays false from here on; it is lowered again if the start
    // fails.
    jobRunning_ = true;
  }
  // The callback runs on the job's watch thread, so it only posts. JobEnded then runs on the
  // dispatcher after this task has stored job_.
  if (!run->Begin(
          start, [this](int status) { Post([this, status] { JobEnded(status); }); }, error)) {
    {
      std::lock_guard lock(mutex_);
      jobRunning_ = false;
    }
    tool::DeleteMarker(settings_.machineDir, request->letter);
    refuse(error);
    return;
  }
  job_ = Job{request->letter, block.payload, session, std::move(run)};
  session->Send(kJobAccepted, block.payload);
}

// kJobAccepted goes out in every case. For the running volume, kJobEnded follows later from
// JobEnded; otherwise it follows at once.
void Service::StopJob(const std::shared_ptr<Session>& session, const Block& block) {
  auto request = ReadJobRequest(block.payload);
  session->Send(kJobAccepted, block.payload);
  if (job_ && request && request->letter == job_->letter) {
    Log("stop of the job on " + std::string(1, job_->letter) + ": asked through the program's keyboard");
    job_->run->Stop();
    return;
  }
  Log("stop without a job on that volume");
  session->Send(kJobEnded, block.payload);
}

void Service::JobEnded(int exitStatus) {
  if (!job_) return;
  Job job = std::move(*job_);
  // job_ is cleared first so a new request may start while this end is still being reported.
  job_.reset();
  // The watch thread has already made its callback, so joining it here waits only for that thread
  // to return.
  job.run.reset();
  // A run that ended before it took the marker leaves no boot-time run behind.
  tool::DeleteMarker(settings_.machineDir, job.letter);
  Log("job on " + std::string(1, job.letter) + ": ended with exit status " + std::to_string(exitStatus));
  // A client that disconnected meanwhile hears nothing.
  if (job.session->connected) job.session->Send(kJobEnded, job.payload);
  std::lock_guard lock(mutex_);
  jobRunning_ = false;
  // Wakes Run, which may now find an activated service unneeded.
  changed_.notify_all();
}

}  // namespace vh::service
