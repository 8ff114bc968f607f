/*
 * Shows messages and asks the operator to confirm, in one of two ways. The first uses modal Qt
 * message boxes placed over the window given to SetParent. The second, for unattended runs, writes
 * to standard error and refuses every question.
 */
#include "demo/ui/message_box_presenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace tapbench {

void MessageBoxPresenter::Show(const QString& title, const QString& text, MessageIcon icon) {
  QMessageBox::Icon qt_icon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::None: qt_icon = QMessageBox::NoIcon; break;
    case MessageIcon::Information: qt_icon = QMessageBox::Information; break;
    case MessageIcon::Warning: qt_icon = QMessageBox::Warning; break;
    case MessageIcon::Critical: qt_icon = QMessageBox::Critical; break;
  }
  // exec blocks in its own event loop until the box is closed.
  QMessageBox box(qt_icon, title, text, QMessageBox::Ok, parent_);
  box.exec();
}

bool MessageBoxPresenter::Confirm(const QString& title, const QString& question) {
  QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton("确定", QMessageBox::AcceptRole);
  QPushButton* no = box.addButton("取消", QMessageBox::RejectRole);
  // Both the default and the escape button are 取消, so Enter, Esc or closing the box counts as a
  // refusal; only a click on 确定 confirms.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void StderrPresenter::Show(const QString& title, const QString& text, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

bool StderrPresenter::Confirm(const QString& title, const QString& question) {
  std::fprintf(stderr, "%s: %s [取消]\n", title.toLocal8Bit().constData(), question.toLocal8Bit().constData());
  // The answer is always false: each question counts as refused.
  return false;
}

}  // namespace tapbench
