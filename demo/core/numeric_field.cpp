#include "demo/core/numeric_field.h"

#include <cmath>

#include "demo/core/form_design.h"

namespace tapbench {

std::optional<long long> ParseWholeNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) > 9.0e15) return std::nullopt;  // beyond any field and beyond exact doubles
  return static_cast<long long>(std::nearbyint(value));
}

QString ShownName(const NumericField& field) {
  const QString label = QString::fromUtf8(field.label);
  const design::Button* button = field.beside ? design::FindButton(field.beside) : nullptr;
  if (button == nullptr) return label;
  return QString("“%1”旁的%2").arg(QString::fromUtf8(button->text).trimmed(), label);
}

QString RefusalMessage(const NumericField& field, const QString& text) {
  return QString("%1须为 %2 到 %3 之间的整数，现在是“%4”。未执行任何操作。")
      .arg(ShownName(field))
      .arg(field.min)
      .arg(field.max)
      .arg(text);
}

}  // namespace tapbench
