// Serial device names as hosts pass them ("COM3", "\\.\COM12").
#pragma once

#include <optional>
#include <string>

namespace rivo::serial {

// The number in "COM<n>" or "\\.\COM<n>" (letters in any case), n from 1 to 9999;
// nothing for any other name.
std::optional<int> ComNumberOf(const std::string& name);

}  // namespace rivo::serial
