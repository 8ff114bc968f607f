// The form as the operator program's logic sees it: widgets addressed by their object
// names (Text1, Combo5, List2, Command31, ...). The window implements it over real
// widgets; tests implement it over plain values, so every handler runs without a screen.
#pragma once

#include <QString>
#include <QStringList>

namespace tapbench {

class FormState {
 public:
  virtual ~FormState() = default;

  // A text field's text, or a combo box's current text ("" when nothing is selected).
  virtual QString Text(const QString& name) const = 0;
  virtual void SetText(const QString& name, const QString& text) = 0;

  virtual bool IsChecked(const QString& name) const = 0;

  // Combo boxes and lists: their items top to bottom.
  virtual QStringList Items(const QString& name) const = 0;
  virtual void SetItems(const QString& name, const QStringList& items) = 0;
  virtual void AppendItem(const QString& name, const QString& text) = 0;

  // A combo box's or list's selected row; -1 clears the selection. Selecting a row
  // that does not exist returns false and leaves the selection as it was.
  virtual int CurrentIndex(const QString& name) const = 0;
  virtual bool SetCurrentIndex(const QString& name, int index) = 0;

  // Button captions and whether a widget takes input.
  virtual QString Caption(const QString& name) const = 0;
  virtual void SetCaption(const QString& name, const QString& caption) = 0;
  virtual void SetEnabled(const QString& name, bool enabled) = 0;

  // While busy, the window refuses clicks on every device button by disabling it
  // (but the pressed one, which keeps the keyboard focus; the form logic refuses its
  // clicks); the auto-restart stop and the read-out stop stay usable.
  virtual void SetBusy(bool busy) = 0;

  // The status bar's running text.
  virtual void ShowStatus(const QString& text) = 0;

  // The auto-restart's countdown, kept apart in the status bar so that it does not
  // wipe out what the operations run during the pause report; "" hides it.
  virtual void ShowCountdown(const QString& text) = 0;

  // Read-out progress: position of count; count 0 hides the bar and its stop button.
  virtual void ShowProgress(int position, int count) = 0;
};

}  // namespace tapbench
