// The labelled lines that "获取设备参数" lists for a machine's parameter block, for
// the two device generations, and the block's hexadecimal dump.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace tapbench {

inline constexpr const char* kNewGeneration = "新版";
inline constexpr const char* kOldGeneration = "老版";

// Work mode byte 13 (new generation only): the form selects the combo item (value - 1)
// and shows that item's text; this callback does both and returns the text to show.
using WorkModeText = std::function<QString(int value)>;

// Lines in display order. A line whose bytes lie beyond the block is left out.
QStringList ParameterLines(const std::vector<uint8_t>& block, bool new_generation, const WorkModeText& work_mode);

// Every byte as two upper-case hex digits followed by "|".
QString ParameterDump(const std::vector<uint8_t>& block);

}  // namespace tapbench
