/*
 * Sends state lines to the service manager. When a watchdog period is set, a feeder thread sends
 * WATCHDOG=1 every half period while Alive was called recently. The destructor sets ending_ under
 * the mutex and wakes the feeder, so join returns at once.
 */
#include "cli/service_manager.h"

#include "control/host/host_seams.h"

namespace rivo::cli {

ServiceManager::ServiceManager() : watchdog_seconds_(ServiceWatchdogSeconds()) {
  last_sign_ = host::SystemClock().Now();
  if (watchdog_seconds_ > 0) feeder_ = std::thread([this] { FeedWatchdog(); });
}

ServiceManager::~ServiceManager() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (feeder_.joinable()) feeder_.join();
}

void ServiceManager::Ready(const std::string& status) { NotifyServiceManager("READY=1\nSTATUS=" + status); }

void ServiceManager::Status(const std::string& status) { NotifyServiceManager("STATUS=" + status); }

void ServiceManager::Stopping() { NotifyServiceManager("STOPPING=1\nSTATUS=stopping"); }

void ServiceManager::Alive() { last_sign_.store(host::SystemClock().Now(), std::memory_order_relaxed); }

void ServiceManager::FeedWatchdog() {
  // Twice a period, as systemd advises; fed only when the collector showed life
  // within the last half period.
  const auto half = std::chrono::duration<double>(watchdog_seconds_ / 2);
  std::unique_lock lock(mutex_);
  // wait_for returns true only once ending_ is set, which ends the loop. For example, a 30 s
  // period wakes the thread every 15 s, and it feeds the watchdog only if Alive was called within
  // those 15 s.
  while (!wake_.wait_for(lock, half, [this] { return ending_; })) {
    if (host::SystemClock().Now() - last_sign_.load(std::memory_order_relaxed) <= half.count()) {
      NotifyServiceManager("WATCHDOG=1");
    }
  }
}

}  // namespace rivo::cli
