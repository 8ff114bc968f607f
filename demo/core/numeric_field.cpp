#include "demo/core/numeric_field.h"

#include <cmath>

namespace tapbench {

std::optional<long long> ParseWholeNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) > 9.0e15) return std::nullopt;  // beyond any field and beyond exact doubles
  return static_cast<long long>(std::nearbyint(value));
}

QString RefusalMessage(const NumericField& field, const QString& text) {
  return QString("%1（%2）须为 %3 到 %4 之间的整数，现在是“%5”。未执行任何操作。")
      .arg(QString::fromUtf8(field.label), QString::fromUtf8(field.name))
      .arg(field.min)
      .arg(field.max)
      .arg(text);
}

}  // namespace tapbench
