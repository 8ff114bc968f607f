// What `rivo collect --every` tells the service manager it runs under (systemd's
// Type=notify; nothing elsewhere): that it is ready, the last pass's figures as its
// status, that it is stopping, and that it is alive (the watchdog).
//
// The watchdog (WatchdogSec= in the unit, WATCHDOG_USEC in the environment) is fed
// from a thread of its own, but only while the collector shows signs of life: a
// record stored, a machine begun or done, a note, a tick of the wait between passes.
// A collector stuck for a whole watchdog period stops feeding it, and systemd
// restarts it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace rivo::cli {

class ServiceManager {
 public:
  ServiceManager();
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // READY=1 with a status line.
  void Ready(const std::string& status);
  // STATUS=, shown by `systemctl status`.
  void Status(const std::string& status);
  // STOPPING=1.
  void Stopping();
  // The collector is alive (cheap: called for every record).
  void Alive();

 private:
  void FeedWatchdog();

  double watchdog_seconds_ = 0;  // 0: no watchdog
  std::atomic<double> last_sign_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread feeder_;
};

// Sends `state` ("READY=1\nSTATUS=...") to the service manager: true when it was sent,
// false when there is none (no NOTIFY_SOCKET) or on failure. Platform code: sd_notify
// from libsystemd on Linux, nothing on Windows.
bool NotifyServiceManager(const std::string& state);

// The watchdog period the service manager asks for, in seconds, or 0.
double ServiceWatchdogSeconds();

}  // namespace rivo::cli
