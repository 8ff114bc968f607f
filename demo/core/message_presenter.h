// Every message box of the operator program goes through one presenter, so tests can
// replace it and read back what the operator would have seen.
#pragma once

#include <QString>

namespace tapbench {

enum class MessageIcon { None, Information, Warning, Critical };

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the box and returns when the operator has dismissed it.
  virtual void Show(const QString& title, const QString& text, MessageIcon icon) = 0;
  // Asks before something that cannot be undone: "确定" and "取消", with "取消" the
  // default (Enter or Esc cancels). True only when the operator chose "确定".
  virtual bool Confirm(const QString& title, const QString& question) = 0;
};

}  // namespace tapbench
