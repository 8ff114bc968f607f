/*
 * Turns a machine's parameter block into labelled lines by walking kParameterFields in order,
 * taking each field's position for the chosen generation and reading one byte or a high-then-low
 * byte pair. The value is shown in decimal, as one of two texts, or as the work-mode callback's
 * text, and a second function writes the whole block out as hex.
 */
#include "demo/core/parameter_display.h"

#include <optional>

namespace tapbench {
namespace {

// The field's value in `block`; nullopt when a byte of it lies beyond the block.
std::optional<int> ValueAt(const std::vector<uint8_t>& block, BlockPosition at) {
  const auto byte = [&block](int i) -> std::optional<int> {
    if (i < 0 || static_cast<std::size_t>(i) >= block.size()) return std::nullopt;
    return block[static_cast<std::size_t>(i)];
  };
  const auto first = byte(at.first);
  // A one-byte field, or a first byte beyond the block, is returned as it is.
  if (!first || at.second < 0) return first;
  const auto second = byte(at.second);
  if (!second) return std::nullopt;
  // Bytes 0x01 and 0x2C give 1 * 256 + 44 = 300.
  return *first * 256 + *second;  // high byte first
}

}  // namespace

QStringList ParameterLines(const std::vector<uint8_t>& block, bool new_generation, const WorkModeText& work_mode) {
  QStringList lines{new_generation ? "设备版本：2.0" : "设备版本：1.0"};
  for (const ParameterField& field : kParameterFields) {
    const BlockPosition at = new_generation ? field.newer : field.older;
    if (at.first < 0) continue;  // this generation has no such field
    const auto value = ValueAt(block, at);
    // Fields that lie past the end of a short block are skipped, not shown as zero.
    if (!value) continue;
    QString shown;
    switch (field.reading) {
      case FieldReading::Decimal: shown = QString::number(*value); break;
      case FieldReading::Choice: shown = QString::fromUtf8(*value == 0 ? field.if_zero : field.otherwise); break;
      case FieldReading::WorkMode: shown = work_mode(*value); break;
    }
    lines.append(QString::fromUtf8(field.label) + shown);
  }
  return lines;
}

QString ParameterDump(const std::vector<uint8_t>& block) {
  QString dump;
  // Each byte is padded to two digits, so 10 becomes "0A|".
  for (uint8_t b : block) dump += QString("%1|").arg(b, 2, 16, QChar('0')).toUpper();
  return dump;
}

}  // namespace tapbench
