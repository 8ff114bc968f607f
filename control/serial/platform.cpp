/*
 * Holds the backend a test installs in one atomic pointer, and gives the base-class defaults for
 * input latency and Gone.
 */
#include "control/serial/platform.h"

#include <atomic>

namespace rivo::serial {
namespace {
std::atomic<Platform*> g_installed{nullptr};
}  // namespace

Platform& CurrentPlatform() {
  // The acquire load pairs with the release store in SetPlatform.
  Platform* p = g_installed.load(std::memory_order_acquire);
  return p ? *p : DefaultPlatform();
}

uint32_t Platform::InputLatencyUs(Handle) { return kUsbInputLatencyUs; }

bool Platform::Gone(Handle) { return false; }

void SetPlatform(Platform* platform) { g_installed.store(platform, std::memory_order_release); }

}  // namespace rivo::serial
