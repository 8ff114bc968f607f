#include "demo/core/card_number_list.h"

#include <algorithm>

namespace tapbench {

QString EncodeCardNumbers(const QStringList& entries) {
  // The walk goes one step past the last entry, which contributes an empty piece:
  // that is where the leading bar comes from.
  QString value;
  for (qsizetype i = 0; i <= entries.size(); ++i) {
    const QString entry = i < entries.size() ? entries[i] : QString();
    value = entry + "|" + value;
  }
  return value;
}

QStringList DecodeCardNumbers(const QString& stored) {
  QStringList result;
  if (stored.isEmpty()) return result;
  const QStringList pieces = stored.split('|');
  for (qsizetype i = 1; i < pieces.size() - 1; ++i) result.append(pieces[i]);
  std::reverse(result.begin(), result.end());
  return result;
}

}  // namespace tapbench
