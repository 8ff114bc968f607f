// The designed form held as plain values: what the window would show, without a screen.
#pragma once

#include <QMap>
#include <QSet>
#include <utility>
#include <vector>

#include "demo/core/form_state.h"
#include "demo/core/message_presenter.h"
#include "demo/core/settings_store.h"

namespace tapbench::testing {

// Implements FormState over QMaps keyed by widget name, so a name never set still answers: empty
// text and caption, no items, index -1, unchecked and enabled. Alongside the widget state it keeps
// public, append-only records of every status, countdown, progress step and busy change, in call
// order, for tests to compare.
class MemoryForm final : public FormState {
 public:
  MemoryForm();

  QString Text(const QString& name) const override;
  void SetText(const QString& name, const QString& text) override;
  // Checkboxes default to unchecked; only SetChecked below changes them, since FormState has no
  // setter for them.
  bool IsChecked(const QString& name) const override { return checked_.value(name, false); }
  QStringList Items(const QString& name) const override { return items_.value(name); }
  void SetItems(const QString& name, const QStringList& items) override;
  // Appending leaves the current index as it was, unlike SetItems, which clears it.
  void AppendItem(const QString& name, const QString& text) override { items_[name].append(text); }
  int CurrentIndex(const QString& name) const override { return index_.value(name, -1); }
  bool SetCurrentIndex(const QString& name, int index) override;
  QString Caption(const QString& name) const override { return captions_.value(name); }
  void SetCaption(const QString& name, const QString& caption) override { captions_[name] = caption; }
  void SetEnabled(const QString& name, bool enabled) override { enabled_[name] = enabled; }
  void SetBusy(bool busy) override {
    busy_ = busy;
    // Every call is recorded, even one that repeats the current value, so tests can count busy
    // transitions.
    busy_changes.push_back(busy);
  }
  void ShowStatus(const QString& text) override { statuses.append(text); }
  void ShowCountdown(const QString& text) override { countdowns.append(text); }
  void ShowProgress(int position, int count) override { progress.emplace_back(position, count); }

  void SetChecked(const QString& name, bool checked) { checked_[name] = checked; }
  // Widgets count as enabled until SetEnabled says otherwise.
  bool IsEnabled(const QString& name) const { return enabled_.value(name, true); }
  bool Busy() const { return busy_; }

  QStringList statuses;
  QStringList countdowns;  // every text shown, "" when hidden
  // Each entry is one ShowProgress call as (position, count).
  std::vector<std::pair<int, int>> progress;
  std::vector<bool> busy_changes;

 private:
  // Because of this prefix test, a name such as "List2" uses the selected item for Text and
  // SetText, not the texts_ map.
  bool IsChoice(const QString& name) const { return name.startsWith("Combo") || name.startsWith("List"); }

  QMap<QString, QString> texts_;
  QMap<QString, QStringList> items_;
  QMap<QString, int> index_;
  QMap<QString, bool> checked_;
  QMap<QString, QString> captions_;
  QMap<QString, bool> enabled_;
  bool busy_ = false;
};

// One message box or question as the presenter received it.
struct ShownMessage {
  QString title;
  QString text;
  MessageIcon icon;
};

// Records message boxes in shown and questions in asked, without any dialog. Questions are stored
// with the Warning icon. Confirm answers with the confirm field, so a test sets that field before
// the click that asks.
class RecordingPresenter final : public MessagePresenter {
 public:
  void Show(const QString& title, const QString& text, MessageIcon icon) override {
    shown.push_back({title, text, icon});
  }
  bool Confirm(const QString& title, const QString& question) override {
    asked.push_back({title, question, MessageIcon::Warning});
    return confirm;
  }
  std::vector<ShownMessage> shown;
  std::vector<ShownMessage> asked;  // the questions, apart from the boxes
  bool confirm = true;              // the operator's answer to every question
};

class MemorySettings final : public SettingsStore {
 public:
  // A key never written returns the caller's fallback.
  QString Read(const QString& key, const QString& fallback) const override { return values.value(key, fallback); }
  void Write(const QString& key, const QString& value) override { values[key] = value; }
  QMap<QString, QString> values;
};

}  // namespace tapbench::testing
