/*
 * Works out the mode an exchange on one port runs with by laying per-port environment settings
 * over the control's own mode, then resolves the default frame check and the frame gap.
 * PortSetting reads one variable strictly as a whole number, and PortSwitch turns it into a flag.
 * Because ModeForPort reads the process environment, every control on the same port gets the same
 * switches.
 */
#include "control/protocol/exchange_mode.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/serial/port_variables.h"

namespace rivo::protocol {
namespace {

// The value of RIVO_COM<n>_<what> as a whole number; nothing unless it is one.
bool PortSetting(int port, std::string_view what, int32_t& value) {
  const char* text = std::getenv(serial::PortVariable(port, what).c_str());
  if (text == nullptr) return false;
  const std::string_view v(text);
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // The whole text must parse, so "12ms" and " 12" are refused, as are an empty value and a number
  // too large for int32_t.
  return !v.empty() && ec == std::errc() && end == v.data() + v.size();
}

bool PortSwitch(int port, std::string_view what) {
  int32_t value = 0;
  return PortSetting(port, what, value) && value != 0;
}

}  // namespace

ExchangeMode ModeForPort(const ExchangeMode& control, int port) {
  ExchangeMode mode = control;
  // The environment can switch fast mode and echo suppression on but never off.
  mode.fast = mode.fast || PortSwitch(port, serial::kFastSetting);
  mode.echo = mode.echo || PortSwitch(port, serial::kEchoSetting);
  int32_t gap = 0;
  // A gap or frame check from the environment is used only where the control left the setting
  // unset, so GAP_MS=-5 or FRAME_CHECK=7 is ignored.
  if (mode.gap_ms <= 0 && PortSetting(port, serial::kGapSetting, gap) && gap > 0) mode.gap_ms = gap;
  int32_t check = 0;
  if (mode.frame_check == FrameCheck::kDefault && PortSetting(port, serial::kFrameCheckSetting, check) &&
      IsFrameCheck(check)) {
    mode.frame_check = static_cast<FrameCheck>(check);
  }
  return mode;
}

bool IsFrameCheck(int32_t value) { return value >= 0 && value <= 3; }

FrameCheck ExchangeMode::EffectiveFrameCheck() const {
  if (frame_check != FrameCheck::kDefault) return frame_check;
  return fast ? FrameCheck::kAutomatic : FrameCheck::kOff;
}

double FrameGapSeconds(const ExchangeMode& mode, double character_seconds, double input_latency_seconds) {
  if (mode.gap_ms > 0) return mode.gap_ms / 1000.0;
  // For example, 1 ms per character and a 16 ms input latency give max(3.5 ms, 16 ms) = 16 ms.
  return std::max(3.5 * character_seconds, input_latency_seconds);
}

}  // namespace rivo::protocol
