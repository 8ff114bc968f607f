// The operator program's form logic: start-up, the port, shutdown, the auto-restart
// loop and every button, over the control's dispatch interface. Widget-free: it reads
// and writes the form through FormState, shows boxes through MessagePresenter and
// remembers values through SettingsStore, so tests drive it without a screen.
//
// One device operation runs at a time. The control lets the window's events run while
// it waits for a machine, so a click can arrive in the middle of a call: a second
// device operation is then refused (the status bar says so) and the running call keeps
// its state. Which buttons are refused is the button table's column (form_design.h),
// which the window reads too. The auto-restart stop click and the read-out stop always
// work, and during the auto-restart pause every operation works. Closing the window
// stops the loops between two steps; the shutdown runs once nothing is running any more.
//
// Buttons that cannot be undone ("删除全部记录", "还原出厂设置", "清空黑名单") ask
// first, naming the machine; "取消" is the default and sends nothing.
//
// A failed call is reported with the control's reason (its LastError) in the message
// or the status bar; members are named as the control's type information names them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "control/dispatch/dispatch.h"
#include "demo/core/card_reader.h"
#include "demo/core/form_state.h"
#include "demo/core/message_presenter.h"
#include "demo/core/numeric_field.h"
#include "demo/core/settings_store.h"

namespace tapbench {

inline constexpr const char* kTitle = "Tapbench";
inline constexpr const char* kAutoRestartIdle = "自动重起";
inline constexpr const char* kAutoRestartRunning = "停止自动重起";
inline constexpr const char* kLogFileName = "rivoReadTest.txt";

struct FormEnvironment {
  rivo::DispatchObject* control = nullptr;  // nullptr: the control could not be created
  FormState* form = nullptr;
  MessagePresenter* messages = nullptr;
  SettingsStore* settings = nullptr;
  CardReader* reader = nullptr;
  std::function<QDateTime()> now;  // the calendar (date-time texts, the clock to set, the date of the pause)
  std::function<double()> random;  // the auto-restart pauses' sequence, values in [0, 1)
  QString log_path;                // the read-out log file
};

// The read-out log's usual place: the user's documents folder.
QString DefaultLogPath();

class FormLogic {
 public:
  explicit FormLogic(FormEnvironment env);
  FormLogic(const FormLogic&) = delete;
  FormLogic& operator=(const FormLogic&) = delete;

  // Start-up: fills the combo boxes, restores the settings, sets Delaytime to 2.
  void Load();
  // Shutdown: writes "CardNo" and closes ports 1 to 255.
  void Unload();

  // The window's close request. True: close now (run Unload). False: something is
  // still running; it has been asked to stop, and ClosePending() stays true until the
  // outermost handler has returned (then close again).
  bool RequestClose();
  bool ClosePending() const { return close_pending_; }
  // A handler is on the stack (possibly several, nested).
  bool Running() const { return handler_depth_ > 0; }

  // A button's click, by the button's object name ("Command5").
  void Click(const QString& button);
  // Buttons with a handler, in no particular order.
  QStringList Buttons() const;

  // The read-out's stop: ends "获取所有记录" before the next position.
  void StopReadout();

  // Waits up to `seconds` on the monotonic clock while letting the window's events
  // run; ends early when the calendar date changes or the auto-restart stop is set.
  // `each_pass`, when given, is told the seconds left on every pass.
  void WaitSeconds(double seconds, const std::function<void(double left)>& each_pass = nullptr);

  int16_t OpenPortNumber() const { return port_; }
  int32_t LastResult() const { return last_result_; }
  const std::vector<uint8_t>& ParameterBytes() const { return parameter_bytes_; }

 private:
  // Marks a device operation as running for its lifetime, and puts back what it found
  // when it ends, on every way out of the handler.
  class BusyScope {
   public:
    BusyScope(FormLogic& logic, const QString& what);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    FormLogic& logic_;
    bool was_busy_;
    QString was_what_;
  };

  // The member's name as the control's type information gives it.
  QString MemberName(rivo::DispId id) const;

  // One dispatch call; nullopt after a dispatch failure (already shown to the operator).
  std::optional<rivo::InvokeResult> Call(rivo::DispId id, std::vector<rivo::Variant>& args);
  // A call whose result is a number. A non-zero result puts the control's reason in
  // the status bar and keeps it for FailureText().
  std::optional<int32_t> CallForResult(rivo::DispId id, std::vector<rivo::Variant>& args);
  // The control's LastError ("" when it gives none).
  QString ControlReason();
  // `text`, and on a line of its own the reason of the last failed call, if any.
  QString FailureText(const QString& text) const;

  // A numeric field's value, or nullopt after the refusal message.
  std::optional<long long> Field(const NumericField& field);
  std::optional<int32_t> Machine() { return Narrow<int32_t>(Field(fields::kMachine)); }
  template <typename T>
  static std::optional<T> Narrow(std::optional<long long> v) {
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }

  QString DateTimeText() const;
  void Show(const QString& text, MessageIcon icon = MessageIcon::None);
  // The result box of the clicked button: "<caption>成功", or "<caption>失败（返回 n）"
  // with the control's reason.
  void ShowResult(int32_t result);
  void AddLine(const QString& line);

  // Handlers.
  void OpenPort();
  void ClosePort();
  void SetRates();
  void GetCurrentRecord();
  void CheckSample();
  void SetClock();
  void RestartDevice();
  bool RestartOnce();
  // "自动重起已停止", after the summary of a read-out run in the pause, if any.
  void ShowAutoRestartStopped();
  void GetParameters();
  void LostCards(bool report_lost);
  void AddCardNumber();
  void ClearCardNumbers();
  void ReadCard();
  void ReadAllRecords();
  void Display(bool broadcast);
  void AutoRestart();
  void ClearResults();
  void ClearFlash();
  void GetRecordCount();
  void GetGivenRecord();
  void DeleteGivenRecord();
  void ChangeMachineNumber();
  // A button whose only output is the result box: (port, machine[, value]).
  void SimpleCall(rivo::DispId id, std::optional<rivo::Variant> value);
  void SimpleFieldCall(rivo::DispId id, const NumericField& field, bool as_byte);
  // A simple call that cannot be undone: sent only when the operator confirms it for
  // the machine and port named in the question.
  void ConfirmedCall(const char* button, rivo::DispId id, const char* consequence);

  std::optional<int32_t> RecordCount(int16_t machine, double* count);

  FormEnvironment env_;
  FormState& form_;
  std::map<QString, std::function<void()>> handlers_;

  int16_t port_ = 0;
  int32_t last_result_ = 0;
  int16_t stop_flag_ = 0;  // 0 running, -1 stop (auto-restart)
  QString start_date_;
  std::vector<uint8_t> parameter_bytes_;

  int handler_depth_ = 0;
  bool busy_ = false;                 // a device operation is running (owned by BusyScope)
  QString busy_what_;                 // which one, for the refusal text
  QString clicked_;                   // the caption of the button whose handler runs (innermost)
  QString last_reason_;               // why the last failed call failed, as the control said
  bool auto_restart_active_ = false;  // the loop is on the stack
  bool readout_stop_ = false;
  QString readout_summary_;  // the last read-out's summary, until the next device operation
  bool close_pending_ = false;
};

}  // namespace tapbench
