// The operator program's two remembered values ("comPort", "CardNo"), kept per user.
#pragma once

#include <QString>

namespace tapbench {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual QString Read(const QString& key, const QString& fallback) const = 0;
  virtual void Write(const QString& key, const QString& value) = 0;
};

// Qt's per-user settings: organisation and application "Tapbench", group "Startcom".
class QtSettingsStore final : public SettingsStore {
 public:
  QString Read(const QString& key, const QString& fallback) const override;
  void Write(const QString& key, const QString& value) override;
  // Where the values live (for the operator and for tests).
  static QString FileName();
};

}  // namespace tapbench
