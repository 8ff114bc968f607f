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

// Where one generation keeps a field: one byte, or two (high byte first); absent
// when that generation has no such field.
struct BlockPosition {
  int first = -1;   // -1: the generation has no such field
  int second = -1;  // -1: a one-byte field
};

// How a field's value is shown after its label.
enum class FieldReading {
  Decimal,   // the value in decimal
  Choice,    // if_zero when 0, else otherwise
  WorkMode,  // the work-mode combo's item for the value (see WorkModeText)
};

struct ParameterField {
  const char* label;
  BlockPosition newer;  // the newer generation ("新版", 49-byte block)
  BlockPosition older;  // the older generation ("老版", 47-byte block)
  FieldReading reading = FieldReading::Decimal;
  const char* if_zero = nullptr;
  const char* otherwise = nullptr;
};

namespace layout {
constexpr BlockPosition At(int i) { return {i, -1}; }
constexpr BlockPosition Word(int high, int low) { return {high, low}; }
inline constexpr BlockPosition kAbsent{};
}  // namespace layout

// The two generations' parameter blocks, one row per field, in display order (the
// older generation lists its fields in the same order, leaving out what it lacks).
inline constexpr ParameterField kParameterFields[] = {
    {"机号:", layout::At(5), layout::At(5)},
    {"客户号:", layout::At(11), layout::At(12)},
    {"扇区号:", layout::At(12), layout::At(13)},
    {"扣费模式:", layout::At(38), layout::kAbsent, FieldReading::Choice, "先暂停", "先扣费"},
    {"工作模式:", layout::At(13), layout::kAbsent, FieldReading::WorkMode},
    {"扣费脉冲值:", layout::Word(34, 35), layout::kAbsent},
    {"流量计检测:", layout::At(36), layout::kAbsent, FieldReading::Choice, "关闭", "打开"},
    {"费率A:", layout::At(16), layout::At(21)},
    {"费率B:", layout::At(17), layout::At(22)},
    {"费率C:", layout::At(18), layout::At(23)},
    {"扣费间隔:", layout::At(19), layout::At(41)},
    {"红外模式:", layout::At(20), layout::At(24)},
    {"显示模式:", layout::At(21), layout::At(25)},
    {"限额时间:", layout::Word(25, 26), layout::kAbsent},
    {"挂失人数:", layout::Word(42, 43), layout::kAbsent},
};

// Work mode byte 13 (new generation only): the form selects the combo item (value - 1)
// and shows that item's text; this callback does both and returns the text to show.
using WorkModeText = std::function<QString(int value)>;

// Lines in display order. A line whose bytes lie beyond the block is left out.
QStringList ParameterLines(const std::vector<uint8_t>& block, bool new_generation, const WorkModeText& work_mode);

// Every byte as two upper-case hex digits followed by "|".
QString ParameterDump(const std::vector<uint8_t>& block);

}  // namespace tapbench
