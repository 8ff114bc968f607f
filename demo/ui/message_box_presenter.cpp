#include "demo/ui/message_box_presenter.h"

#include <QMessageBox>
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
  QMessageBox box(qt_icon, title, text, QMessageBox::Ok, parent_);
  box.exec();
}

void StderrPresenter::Show(const QString& title, const QString& text, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

}  // namespace tapbench
