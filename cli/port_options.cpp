/*
 * Turns the per-port options of `rivo exec` into environment variables. Each flag and its value
 * are checked and turned into a variable name and value, which go into a list. The variables are
 * set only after every option has passed, so one bad option leaves the environment untouched.
 */
#include "cli/port_options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "control/host/environment.h"
#include "control/serial/network_address.h"
#include "control/serial/port_variables.h"

namespace rivo::cli {
namespace {

// True only for non-empty text that from_chars reads wholly as a decimal int within lo..hi: "12"
// with 1..255 gives 12, while "12x", "+3", "" and "300" fail.
bool WholeNumber(std::string_view text, int lo, int hi, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= lo && value <= hi;
}

constexpr int kLastPort = 255;
constexpr int kLongestGapMs = 60000;

}  // namespace

std::string ApplyPortOptions(const std::vector<std::string>& args) {
  // Collected first and applied at the end, so an error anywhere sets nothing.
  std::vector<std::pair<std::string, std::string>> settings;  // variable, value
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag != "--fast" && flag != "--echo" && flag != "--gap" && flag != "--frame-check" && flag != "--device") {
      return "unknown option " + flag;
    }
    // A flag as the last element has no value to take.
    if (i + 1 >= args.size()) return flag + " needs a port number";
    const std::string& value = args[++i];
    int port = 0;
    if (flag == "--gap") {
      const size_t eq = value.find('=');
      int ms = 0;
      // Both halves of PORT=MS are checked: "3=50" sets a 50 ms gap on port 3, while "3", "0=50"
      // and "3=0" are refused.
      if (eq == std::string::npos || !WholeNumber(std::string_view(value).substr(0, eq), 1, kLastPort, port) ||
          !WholeNumber(std::string_view(value).substr(eq + 1), 1, kLongestGapMs, ms)) {
        return "--gap needs PORT=MS, a port 1-255 and 1-60000 ms, not \"" + value + "\"";
      }
      settings.emplace_back(serial::PortVariable(port, serial::kGapSetting), std::to_string(ms));
      continue;
    }
    if (flag == "--device") {
      const size_t eq = value.find('=');
      // An empty device, as in "3=", is refused like a missing '='. Whatever NetworkAddressProblem
      // reports about the device is added to the error.
      const std::string device = eq == std::string::npos ? "" : value.substr(eq + 1);
      if (eq == std::string::npos || !WholeNumber(std::string_view(value).substr(0, eq), 1, kLastPort, port) ||
          device.empty()) {
        return "--device needs PORT=DEVICE, a port 1-255 and a device path or address, not \"" + value + "\"";
      }
      if (auto problem = serial::NetworkAddressProblem(device)) return "--device \"" + value + "\": " + *problem;
      settings.emplace_back(serial::PortVariable(port), device);
      continue;
    }
    if (flag == "--frame-check") {
      const size_t eq = value.find('=');
      const std::string mode = eq == std::string::npos ? "" : value.substr(eq + 1);
      // The mode becomes the stored digit: on is 1, off is 2 and auto is 3. Anything else leaves
      // check null, and the option is refused.
      const char* check = mode == "on" ? "1" : mode == "off" ? "2" : mode == "auto" ? "3" : nullptr;
      if (eq == std::string::npos || !WholeNumber(std::string_view(value).substr(0, eq), 1, kLastPort, port) ||
          check == nullptr) {
        return "--frame-check needs PORT=MODE, a port 1-255 and on, off or auto, not \"" + value + "\"";
      }
      settings.emplace_back(serial::PortVariable(port, serial::kFrameCheckSetting), check);
      continue;
    }
    // Only --fast and --echo get this far; each takes a bare port number and sets its variable to
    // 1.
    if (!WholeNumber(value, 1, kLastPort, port)) return flag + " needs a port number 1-255, not \"" + value + "\"";
    settings.emplace_back(serial::PortVariable(port, flag == "--fast" ? serial::kFastSetting : serial::kEchoSetting),
                          "1");
  }
  for (const auto& [name, value] : settings) host::SetVariable(name, value);
  return "";
}

}  // namespace rivo::cli
