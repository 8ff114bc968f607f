// The card-number list as remembered under "CardNo": each entry followed by a bar,
// last entry first, behind one leading bar ("|C|B|A|" for A, B, C; "|" for none).
#pragma once

#include <QString>
#include <QStringList>

namespace tapbench {

QString EncodeCardNumbers(const QStringList& entries);

// The stored pieces come back last entry first; they are turned round so the list
// reappears in the order the operator left it. Empty or absent text gives no entries.
QStringList DecodeCardNumbers(const QString& stored);

}  // namespace tapbench
