// Form1: the operator program's one window. It lays out the three frames and the
// result list, shows the control's logo at the logo's own size, and hands every click
// to FormLogic; it is also the FormState through which that logic reads and writes it.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <memory>

#include "demo/core/form_logic.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tapbench {

class MainWindow final : public QMainWindow, public FormState {
  Q_OBJECT

 public:
  MainWindow(FormEnvironment env, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs the form's start-up (after show(), as a form's load would).
  void Start();
  FormLogic& Logic() { return *logic_; }

  // FormState over the real widgets.
  QString Text(const QString& name) const override;
  void SetText(const QString& name, const QString& text) override;
  bool IsChecked(const QString& name) const override;
  QStringList Items(const QString& name) const override;
  void SetItems(const QString& name, const QStringList& items) override;
  void AppendItem(const QString& name, const QString& text) override;
  int CurrentIndex(const QString& name) const override;
  bool SetCurrentIndex(const QString& name, int index) override;
  QString Caption(const QString& name) const override;
  void SetCaption(const QString& name, const QString& caption) override;
  void SetEnabled(const QString& name, bool enabled) override;
  void SetBusy(bool busy) override;
  void ShowStatus(const QString& text) override;
  void ShowCountdown(const QString& text) override;
  void ShowProgress(int position, int count) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build(const rivo::DispatchObject* control);
  QSize OpeningSize() const;
  QWidget* Find(const QString& name) const;
  void OnClick(const QString& name);

  std::unique_ptr<FormLogic> logic_;
  QMap<QString, QWidget*> widgets_;
  QProgressBar* progress_ = nullptr;
  QPushButton* stop_readout_ = nullptr;
  QLabel* log_label_ = nullptr;
  QLabel* countdown_ = nullptr;
  QString log_path_;
  bool shut_down_ = false;
};

}  // namespace tapbench
