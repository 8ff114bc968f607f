// The system's backend as the link sees it: each port goes to the backend of its
// device (a device file or a network address), chosen when it is opened, so that
// nothing above knows which of them it is driving.

#include <map>
#include <mutex>
#include <optional>

#include "control/serial/device_name.h"
#include "control/serial/network_address.h"
#include "control/serial/network_platform.h"
#include "control/serial/platform.h"
#include "control/serial/port_variables.h"

namespace rivo::serial {
namespace {

class RoutedBackend final : public Platform {
 public:
  int Open(const std::string& name, Handle& handle) override {
    const std::optional<int> n = ComNumberOf(name);
    const std::optional<std::string> device = n ? NamedDevice(*n) : std::nullopt;
    Platform& backend = device && IsNetworkDevice(*device) ? Network() : DevicePlatform();
    if (&backend != &Network()) Network().ForgetFailure();
    const int err = backend.Open(name, handle);
    if (err == 0) {
      std::lock_guard lock(mu_);
      owners_[handle] = &backend;
    }
    return err;
  }
  int SetQueueSizes(Handle h, uint32_t input, uint32_t output) override {
    return Of(h).SetQueueSizes(h, input, output);
  }
  int Purge(Handle h, uint32_t mask) override { return Of(h).Purge(h, mask); }
  int SetTimeouts(Handle h, const Timeouts& timeouts) override { return Of(h).SetTimeouts(h, timeouts); }
  int GetLineState(Handle h, LineState& state) override { return Of(h).GetLineState(h, state); }
  int BuildLineState(const std::string& settings, LineState& state) override {
    return DevicePlatform().BuildLineState(settings, state);
  }
  int SetLineState(Handle h, const LineState& state) override { return Of(h).SetLineState(h, state); }
  int Close(Handle h) override {
    Platform& backend = Of(h);
    {
      std::lock_guard lock(mu_);
      owners_.erase(h);
    }
    return backend.Close(h);
  }
  int QueryStatus(Handle h, uint32_t& error_flags, int32_t& waiting) override {
    return Of(h).QueryStatus(h, error_flags, waiting);
  }
  int Read(Handle h, uint8_t* buffer, size_t capacity, size_t& got) override {
    return Of(h).Read(h, buffer, capacity, got);
  }
  int Write(Handle h, const uint8_t* data, size_t count, size_t& written) override {
    return Of(h).Write(h, data, count, written);
  }
  int WaitForInput(Handle h, uint32_t timeout_us, bool& ready) override {
    return Of(h).WaitForInput(h, timeout_us, ready);
  }
  uint32_t InputLatencyUs(Handle h) override { return Of(h).InputLatencyUs(h); }
  int SetModemLine(Handle h, EscapeFunction function) override { return Of(h).SetModemLine(h, function); }
  bool Gone(Handle h) override { return Of(h).Gone(h); }
  // The network backend keeps the text of its last failure on the calling thread
  // (it names the address); any other failure is the system's to tell.
  std::string ErrorText(int code) override {
    if (std::optional<std::string> text = Network().TakeFailureText(code)) return *text;
    return DevicePlatform().ErrorText(code);
  }

 private:
  static NetworkPlatform& Network() { return TheNetworkPlatform(); }

  Platform& Of(Handle h) {
    std::lock_guard lock(mu_);
    auto it = owners_.find(h);
    // A handle nobody opened goes to the device backend, which refuses it as the
    // system would. A failure there is the system's to tell, not the network's.
    Platform& backend = it != owners_.end() ? *it->second : DevicePlatform();
    if (&backend != &Network()) Network().ForgetFailure();
    return backend;
  }

  std::mutex mu_;
  std::map<Handle, Platform*> owners_;
};

}  // namespace

Platform& DefaultPlatform() {
  static RoutedBackend backend;
  return backend;
}

}  // namespace rivo::serial
