// Message boxes for the real window: modal QMessageBox with the given icon and OK.
#pragma once

#include <QWidget>

#include "demo/core/message_presenter.h"

namespace tapbench {

class MessageBoxPresenter final : public MessagePresenter {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Show(const QString& title, const QString& text, MessageIcon icon) override;
  bool Confirm(const QString& title, const QString& question) override;

 private:
  QWidget* parent_ = nullptr;
};

// For unattended runs (screenshots): the box's text goes to standard error instead,
// and every question is answered "取消".
class StderrPresenter final : public MessagePresenter {
 public:
  void Show(const QString& title, const QString& text, MessageIcon icon) override;
  bool Confirm(const QString& title, const QString& question) override;
};

}  // namespace tapbench
