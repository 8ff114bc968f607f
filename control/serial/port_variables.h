// The environment variables that set up port n for every control of a process:
// RIVO_COM<n> names its device, RIVO_COM<n>_<setting> switches an exchange setting
// on (control/protocol/exchange_mode.h). Every reader and writer of them builds the
// names here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivo::serial {

// The settings a port variable may carry after "RIVO_COM<n>_".
inline constexpr std::string_view kFastSetting = "FAST";               // 1: fast exchanges
inline constexpr std::string_view kEchoSetting = "ECHO";               // 1: drop the request's echo
inline constexpr std::string_view kGapSetting = "GAP_MS";              // idle ms that end a fast reply
inline constexpr std::string_view kFrameCheckSetting = "FRAME_CHECK";  // 1 on, 2 off, 3 automatic

// "RIVO_COM<n>", or "RIVO_COM<n>_<setting>" when a setting is given.
std::string PortVariable(int port, std::string_view setting = {});

// The device RIVO_COM<n> names; nothing when it is unset or empty.
std::optional<std::string> NamedDevice(int port);

}  // namespace rivo::serial
