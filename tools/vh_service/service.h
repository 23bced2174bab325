// The stand-in of the product's zudozezentation service. Each client holds
// one data object of the service's class: a session. Commands that clients
// send are acted on one at a time by the dispatcher, in the order they were
// delivered; notices go back to the client's own data object, the sink it
// gave to DAdvise. While a session is connected it hears a heartbeat.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "data_blocks.h"
#include "volume_job.h"

namespace vh::service {

class Session {
 public:
  // Keeps the client's sink; none until DAdvise.
  void SetSink(IDataObject* sink);
  // Releases the sink: the client's object is free to go.
  void Release();
  // Sends a command with its payload; false when the client is gone.
  bool Send(std::uint32_t command, const Bytes& payload = {});

  bool connected = false;  // dispatcher only

 private:
  std::mutex mutex_;  // one send at a time: a held block must not be overtaken
  IDataObject* sink_ = nullptr;
  BlockSender sender_{true};
};

class Service {
 public:
  struct Settings {
    std::filesystem::path machineDir;
    std::filesystem::path programs;  // where the boot-time programs are
    std::string clock;               // the clock the boot-time programs run on
    bool embedding = false;          // started by activation: ends with its last client
  };
  explicit Service(Settings settings);

  // Runs until End, or (when embedded) until the last session and job are gone.
  void Run();
  void End();

  // From the data objects, on COM's threads.
  void SessionBegins();
  void SessionEnds(std::shared_ptr<Session> session);
  void Deliver(std::shared_ptr<Session> session, Block block);

 private:
  void Post(std::function<void()> task);
  void Dispatch(const std::shared_ptr<Session>& session, const Block& block);
  void Connect(const std::shared_ptr<Session>& session, const Block& block);
  void StartJob(const std::shared_ptr<Session>& session, const Block& block);
  void StopJob(const std::shared_ptr<Session>& session, const Block& block);
  void JobEnded(int exitStatus);
  void Heartbeats();
  void Log(const std::string& line);
  // Started by activation, its clients have all gone and no job runs (under mutex_).
  bool Unneeded() const;

  Settings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  int sessions_ = 0;
  bool served_ = false;                            // a client has come
  std::vector<std::weak_ptr<Session>> connected_;  // who hears the heartbeat

  // The job (dispatcher only): one volume at a time.
  struct Job {
    char letter = 0;
    Bytes payload;  // the request, echoed in the notices
    std::shared_ptr<Session> session;
    std::unique_ptr<VolumeJob> run;
  };
  std::optional<Job> job_;
  bool jobRunning_ = false;  // under mutex_, for the embedded end
  std::mutex logMutex_;
};

}  // namespace vh::service
