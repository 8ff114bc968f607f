#include "demo/core/check_sample.h"

#include <QStringList>

namespace tapbench {

QString CheckSampleText(const QString& frame_text) {
  unsigned x = 0;
  unsigned s = 0;
  for (const QString& piece : frame_text.split(' ', Qt::SkipEmptyParts)) {
    const unsigned value = piece.toUInt(nullptr, 16) & 0xFFu;
    x ^= value;
    s = (s + value) % 256u;
  }
  // x + s is not reduced: the check byte itself is taken as its low byte on the wire.
  return QString("ucXor:%1-- ucSum:%2").arg(QString::number(x, 16).toUpper(), QString::number(x + s, 16).toUpper());
}

}  // namespace tapbench
