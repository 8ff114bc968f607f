// Machine-number lists as people type them: "1-3,7" is 1, 2, 3 and 7.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::sim {

// Numbers 1 to 255, sorted, each once. On failure returns nothing and says why in `error`.
std::optional<std::vector<int>> ParseMachineList(std::string_view text, std::string& error);

}  // namespace rivo::sim
