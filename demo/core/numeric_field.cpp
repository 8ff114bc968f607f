#include "demo/core/numeric_field.h"

#include <QRegularExpression>

#include "demo/core/form_design.h"

namespace tapbench {

std::optional<long long> ParseWholeNumber(const QString& text) {
  // Fifteen digits are beyond every field and still exact; a decimal point or an
  // exponent is refused even where the value would be whole.
  static const QRegularExpression kWhole("^\\s*([+-]?)0*([0-9]{1,15})\\s*$");
  const QRegularExpressionMatch m = kWhole.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const long long magnitude = m.captured(2).toLongLong();
  return m.captured(1) == "-" ? -magnitude : magnitude;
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
