#include "demo/core/parameter_display.h"

#include <optional>

namespace tapbench {
namespace {

class BlockReader {
 public:
  explicit BlockReader(const std::vector<uint8_t>& block) : block_(block) {}
  std::optional<int> Byte(std::size_t i) const {
    if (i >= block_.size()) return std::nullopt;
    return block_[i];
  }
  // High byte first.
  std::optional<int> Word(std::size_t hi, std::size_t lo) const {
    auto h = Byte(hi);
    auto l = Byte(lo);
    if (!h || !l) return std::nullopt;
    return *h * 256 + *l;
  }

 private:
  const std::vector<uint8_t>& block_;
};

void AddNumber(QStringList& lines, const char* label, std::optional<int> value) {
  if (value) lines.append(QString::fromUtf8(label) + QString::number(*value));
}

void AddChoice(QStringList& lines, const char* label, std::optional<int> value, const char* if_zero, const char* otherwise) {
  if (value) lines.append(QString::fromUtf8(label) + QString::fromUtf8(*value == 0 ? if_zero : otherwise));
}

}  // namespace

QStringList ParameterLines(const std::vector<uint8_t>& block, bool new_generation, const WorkModeText& work_mode) {
  const BlockReader r(block);
  QStringList lines;
  if (new_generation) {
    lines.append("设备版本：2.0");
    AddNumber(lines, "机号:", r.Byte(5));
    AddNumber(lines, "客户号:", r.Byte(11));
    AddNumber(lines, "扇区号:", r.Byte(12));
    AddChoice(lines, "扣费模式:", r.Byte(38), "先暂停", "先扣费");
    if (auto mode = r.Byte(13)) lines.append("工作模式:" + work_mode(*mode));
    AddNumber(lines, "扣费脉冲值:", r.Word(34, 35));
    AddChoice(lines, "流量计检测:", r.Byte(36), "关闭", "打开");
    AddNumber(lines, "费率A:", r.Byte(16));
    AddNumber(lines, "费率B:", r.Byte(17));
    AddNumber(lines, "费率C:", r.Byte(18));
    AddNumber(lines, "扣费间隔:", r.Byte(19));
    AddNumber(lines, "红外模式:", r.Byte(20));
    AddNumber(lines, "显示模式:", r.Byte(21));
    AddNumber(lines, "限额时间:", r.Word(25, 26));
    AddNumber(lines, "挂失人数:", r.Word(42, 43));
  } else {
    lines.append("设备版本：1.0");
    AddNumber(lines, "机号:", r.Byte(5));
    AddNumber(lines, "客户号:", r.Byte(12));
    AddNumber(lines, "扇区号:", r.Byte(13));
    AddNumber(lines, "费率A:", r.Byte(21));
    AddNumber(lines, "费率B:", r.Byte(22));
    AddNumber(lines, "费率C:", r.Byte(23));
    AddNumber(lines, "扣费间隔:", r.Byte(41));
    AddNumber(lines, "红外模式:", r.Byte(24));
    AddNumber(lines, "显示模式:", r.Byte(25));
  }
  return lines;
}

QString ParameterDump(const std::vector<uint8_t>& block) {
  QString dump;
  for (uint8_t b : block) dump += QString("%1|").arg(b, 2, 16, QChar('0')).toUpper();
  return dump;
}

}  // namespace tapbench
