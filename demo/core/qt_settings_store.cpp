/*
 * Stores and fetches string values in Qt's per-user settings, under the organisation and
 * application names below and inside the group in kGroup; every call opens its own QSettings, so
 * no state is kept between calls.
 */
#include <QSettings>

#include "demo/core/settings_store.h"

namespace tapbench {
namespace {

constexpr const char* kOrganisation = "Tapbench";
constexpr const char* kApplication = "Tapbench";
constexpr const char* kGroup = "Startcom";

}  // namespace

QString QtSettingsStore::Read(const QString& key, const QString& fallback) const {
  QSettings settings(kOrganisation, kApplication);
  settings.beginGroup(kGroup);
  return settings.value(key, fallback).toString();
}

void QtSettingsStore::Write(const QString& key, const QString& value) {
  QSettings settings(kOrganisation, kApplication);
  settings.beginGroup(kGroup);
  settings.setValue(key, value);
  settings.endGroup();
  // The value is flushed to storage at once, so it is on disk before Write returns.
  settings.sync();
}

QString QtSettingsStore::FileName() { return QSettings(kOrganisation, kApplication).fileName(); }

}  // namespace tapbench
