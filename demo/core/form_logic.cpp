/*
 * Turns clicks on the form's buttons into calls on the control and keeps the form consistent while
 * those calls run. The constructor maps each designed button name to a handler. Click looks the
 * handler up, refuses device work while another call is busy, and wraps Refused buttons in a
 * BusyScope; scopes nest, and only the outermost one toggles the form's busy state. Handlers reach
 * the control through Call and CallForResult, which report failures and the control's reason text.
 * AutoRestart runs its own event-pumping loop and takes a BusyScope for each restart, while Load,
 * Unload and RequestClose restore and save state and defer closing while work runs.
 */
#include "demo/core/form_logic.h"

#include <QDir>
#include <QStandardPaths>
#include <cmath>
#include <utility>

#include "control/host/host_seams.h"
#include "demo/core/card_number_list.h"
#include "demo/core/form_design.h"
#include "demo/core/member_names.h"

namespace tapbench {

using rivo::DispId;
using rivo::Variant;

// The constructor uses this when the environment gives no log path: the log file name inside the
// user's documents folder.
QString DefaultLogPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(kLogFileName);
}

// The clock and log path fall back to the system time and DefaultLogPath only when the environment
// leaves them unset, so a caller can supply its own clock.
FormLogic::FormLogic(FormEnvironment env) : env_(std::move(env)), form_(*env_.form) {
  if (!env_.now) env_.now = [] { return QDateTime::currentDateTime(); };
  if (!env_.log_path.size()) env_.log_path = DefaultLogPath();

  // Whether a button may run while a device call runs is the button table's business.
  const auto on = [this](const char* name, std::function<void()> fn) { handlers_[name] = std::move(fn); };

  // Each handler is keyed by its button's object name, and Click runs a handler only if that name
  // is also in the design table.
  on("Command1", [this] { SetRates(); });
  on("Command2", [this] {
    const int index = form_.CurrentIndex("Combo4");
    // A combo with no selection reports index -1, so the handler warns and sends nothing rather
    // than pass a negative mode.
    if (index < 0) return Show("请先在“设置扣费模式”旁选择扣费模式。", MessageIcon::Warning);
    SimpleCall(DispId::SetConsumerType, Variant{int32_t{index}});
  });
  on("Command4", [this] { ClearFlash(); });
  on("Command5", [this] { OpenPort(); });
  on("Command6", [this] { ClosePort(); });
  on("Command7", [this] { GetRecordCount(); });
  on("Command8", [this] { GetGivenRecord(); });
  on("Command9",
     [this] { ConfirmedCall("Command9", DispId::DelALLRecord, "会删除这台机器上的全部记录，删除后无法找回。"); });
  on("Command10", [this] { GetCurrentRecord(); });
  on("Command11", [this] { CheckSample(); });
  on("Command12", [this] { SetClock(); });
  on("Command13", [this] { SimpleCall(DispId::SetInfrared, Variant{int32_t{1}}); });
  on("Command14", [this] { SimpleCall(DispId::SetInfrared, Variant{int32_t{0}}); });
  on("Command15", [this] { RestartDevice(); });
  on("Command16", [this] {
    // The first list-mode item sends 1, and any other text sends 2.
    const uint8_t mode = form_.Text("Combo2") == QString::fromUtf8(design::kListModes[0]) ? 1 : 2;
    SimpleCall(DispId::setUsersModal, Variant{mode});
  });
  on("Command17", [this] { GetParameters(); });
  on("Command18", [this] { LostCards(true); });
  on("Command19", [this] { LostCards(false); });
  on("Command20", [this] { AddCardNumber(); });
  on("Command21", [this] { SimpleFieldCall(DispId::setCostIn, fields::kCostInterval, true); });
  on("Command22", [this] { ClearCardNumbers(); });
  on("Command23", [this] { DeleteGivenRecord(); });
  on("Command24", [this] {
    ConfirmedCall("Command24", DispId::RevertFactroy, "会把这台机器的设置还原为出厂值，擦除它的存储并让它重新启动。");
  });
  on("Command25", [this] { ReadCard(); });
  on("Command26", [this] { ConfirmedCall("Command26", DispId::DelAllLoseCard, "会删除这台机器上的全部挂失卡号。"); });
  on("Command27", [this] { ChangeMachineNumber(); });
  on("Command28", [this] { ReadAllRecords(); });
  on("Command29", [this] { Display(true); });
  on("Command30", [this] { Display(false); });
  on("Command31", [this] { AutoRestart(); });  // guards its steps itself: its stop must always work
  on("Command32", [this] { ClearResults(); });
  on("Command33", [this] { SimpleFieldCall(DispId::SetMaxaddMoney, fields::kTopUpMaximum, false); });
  on("Command34", [this] { SimpleCall(DispId::ResetRecordFlags, std::nullopt); });
  on("Command35", [this] { SimpleFieldCall(DispId::SetOpenTest, fields::kOpenTestTime, false); });
  on("Command36", [this] { SimpleFieldCall(DispId::SetDayMaxmoney, fields::kDailyOrPulse, false); });
  on("Command37", [this] { SimpleCall(DispId::SetSpareShow, Variant{int32_t{1}}); });
  on("Command38", [this] { SimpleCall(DispId::SetSpareShow, Variant{int32_t{2}}); });
  on("Command39", [this] { SimpleFieldCall(DispId::SetPulseValue, fields::kDailyOrPulse, false); });
  on("Command40", [this] {
    const int index = form_.CurrentIndex("Combo5");
    if (index < 0) return Show("请先在“机器工作模式”中选择一项。", MessageIcon::Warning);
    // Work modes are sent one-based, so the first item, index 0, goes out as 1.
    SimpleCall(DispId::SetMachineWorkMode, Variant{int32_t{index + 1}});
  });
  on("Command41", [this] { SimpleCall(DispId::SetChkFlowmeter, Variant{int32_t{1}}); });
  on("Command42", [this] { SimpleCall(DispId::SetChkFlowmeter, Variant{int32_t{0}}); });
}

// Names come out in the handlers map's iteration order, one per registered button.
QStringList FormLogic::Buttons() const {
  QStringList names;
  for (const auto& [name, fn] : handlers_) names.append(name);
  return names;
}

// The previous busy flag and description are saved so that a nested scope, such as a restart
// inside the auto-restart loop, restores them on exit instead of clearing them. Each new scope
// also drops the last readout summary.
FormLogic::BusyScope::BusyScope(FormLogic& logic, const QString& what)
    : logic_(logic), was_busy_(logic.busy_), was_what_(logic.busy_what_) {
  logic_.busy_ = true;
  logic_.busy_what_ = what;
  logic_.readout_summary_.clear();
  // Only the outermost scope switches the form to busy, and only its destructor switches it back.
  if (!was_busy_) logic_.form_.SetBusy(true);
}

FormLogic::BusyScope::~BusyScope() {
  logic_.busy_ = was_busy_;
  logic_.busy_what_ = was_what_;
  if (!was_busy_) logic_.form_.SetBusy(false);
}

// Clicks can arrive while another handler runs, because device calls pump window events. The saved
// clicked_ caption lets such a nested click run and then puts back the outer caption that
// ShowResult reports.
void FormLogic::Click(const QString& button) {
  auto it = handlers_.find(button);
  const design::Button* designed = design::FindButton(button.toStdString());
  // Unknown buttons are ignored, and once a close is pending every click is dropped so nothing new
  // starts.
  if (it == handlers_.end() || designed == nullptr || close_pending_) return;
  const QString caption = form_.Caption(button).trimmed();
  // The auto-restart button's stop always works; its start waits like any device button.
  const bool starts_device_work = designed->while_busy == design::WhileBusy::Refused ||
                                  (designed->while_busy == design::WhileBusy::StopOnly &&
                                   form_.Caption(button) == QString::fromUtf8(kAutoRestartIdle));
  // Example: while 设置时间 runs, a click on 读卡 only shows a status naming both captions. A click on
  // chkTest, or on the auto-restart button while it shows its running caption, still passes.
  if (starts_device_work && busy_) {
    form_.ShowStatus(QString("正在执行“%1”，请等它结束后再按“%2”。").arg(busy_what_, caption));
    return;
  }
  ++handler_depth_;
  const QString outer_click = std::exchange(clicked_, caption);
  {
    std::optional<BusyScope> busy;
    // Usable and StopOnly buttons get no scope here; AutoRestart takes one for each restart
    // itself.
    if (designed->while_busy == design::WhileBusy::Refused) busy.emplace(*this, caption);
    it->second();
  }
  clicked_ = outer_click;
  --handler_depth_;
}

// ---- start-up and shutdown -------------------------------------------------------

void FormLogic::Load() {
  QStringList ports;
  // Ports 1 to 255 become items 0 to 254, so port n is item n - 1.
  for (int n = 1; n <= 255; ++n) ports.append(QString::number(n));
  form_.SetItems("Combo1", ports);
  // A remembered port that is not one of the items falls back to the first.
  auto port = ParseWholeNumber(env_.settings->Read("comPort", "1"));
  // Example: a remembered "12" selects item 11, while "0", "300" or non-numeric text selects item
  // 0, which is port 1.
  if (!port || *port < 1 || *port > 255) port = 1;
  form_.SetCurrentIndex("Combo1", static_cast<int>(*port - 1));

  form_.SetCurrentIndex("Combo2", 0);
  form_.SetCurrentIndex("Combo3", 0);
  form_.SetCurrentIndex("Combo4", 0);
  QStringList modes;
  for (const char* m : design::kWorkModes) modes.append(QString::fromUtf8(m));
  form_.SetItems("Combo5", modes);
  form_.SetCurrentIndex("Combo5", 0);
  QStringList versions;
  for (const char* v : design::kVersions) versions.append(QString::fromUtf8(v));
  form_.SetItems("Combo6", versions);
  form_.SetCurrentIndex("Combo6", 0);

  form_.SetItems("List1", DecodeCardNumbers(env_.settings->Read("CardNo", "")));
  start_date_ = env_.now().toString("yyyyMMdd");

  // Without a control the form still fills its lists, but every later Call shows a critical
  // message instead of reaching a device.
  if (env_.control == nullptr) {
    Show("控件 VOLSTEN.CRivo 未能创建，所有设备操作都无法执行。", MessageIcon::Critical);
    return;
  }
  std::vector<Variant> args{int32_t{2}};
  env_.control->Invoke(DispId::Delaytime, args);  // start-up reports nothing
}

void FormLogic::Unload() {
  // The card list is saved before the control check, so it is kept even when no control was
  // created.
  env_.settings->Write("CardNo", EncodeCardNumbers(form_.Items("List1")));
  if (env_.control == nullptr) return;
  // Every possible port is closed because the form does not track which ones were opened.
  for (int16_t n = 1; n <= 255; ++n) {
    std::vector<Variant> args{n};
    env_.control->Invoke(DispId::CloseComm, args);  // results ignored: most were never open
  }
}

bool FormLogic::RequestClose() {
  readout_stop_ = true;
  // The caption test also catches a loop that was stopped but is still unwinding, so a close
  // always leaves the button in its idle state.
  if (auto_restart_active_ || form_.Caption("Command31") != QString::fromUtf8(kAutoRestartIdle)) {
    stop_flag_ = -1;
    form_.SetCaption("Command31", kAutoRestartIdle);
    form_.SetEnabled("Text7", true);
  }
  // While a call runs the window stays open. Setting close_pending_ makes Click drop clicks and
  // makes WaitSeconds and the auto-restart loop return.
  if (Running()) {
    close_pending_ = true;
    form_.ShowStatus("正在结束当前操作，结束后关闭窗口…");
    return false;
  }
  return true;
}

void FormLogic::StopReadout() { readout_stop_ = true; }

// ---- helpers -----------------------------------------------------------------------

QString FormLogic::MemberName(DispId id) const {
  // Without a control the member name is still looked up in a fresh TypeLibrary, so messages can
  // still name the member.
  return tapbench::MemberName(env_.control != nullptr ? env_.control->TypeInfo() : rivo::TypeLibrary(), id);
}

// Returns nothing only after the failure has been shown to the operator, so callers just stop.
std::optional<rivo::InvokeResult> FormLogic::Call(DispId id, std::vector<Variant>& args) {
  const QString name = MemberName(id);
  if (env_.control == nullptr) {
    Show(QString("控件 VOLSTEN.CRivo 未能创建，无法调用 %1。").arg(name), MessageIcon::Critical);
    return std::nullopt;
  }
  form_.ShowStatus(QString("正在执行 %1 …").arg(name));
  rivo::InvokeResult r = env_.control->Invoke(id, args);
  // A failed invocation shows the control's own message, or the dispatch error's name when that
  // message is empty.
  if (!r.ok()) {
    form_.ShowStatus(QString("%1 调用失败").arg(name));
    Show(QString("调用 %1 失败：%2")
             .arg(name, QString::fromStdString(r.message.empty() ? rivo::DispatchErrorName(r.error) : r.message)),
         MessageIcon::Critical);
    return std::nullopt;
  }
  return r;
}

// Example: a call returning 3 shows "<member> 返回 3" plus the control's LastError text when it has
// any. A return of 0 clears last_reason_, so a reason left from an earlier failure is never shown.
std::optional<int32_t> FormLogic::CallForResult(DispId id, std::vector<Variant>& args) {
  auto r = Call(id, args);
  if (!r) return std::nullopt;
  const auto value = VariantNumber(r->value);
  if (!value) {
    Show(QString("%1 没有返回数值结果。").arg(MemberName(id)), MessageIcon::Critical);
    return std::nullopt;
  }
  const auto result = static_cast<int32_t>(*value);
  last_reason_ = result != 0 ? ControlReason() : QString();
  if (last_reason_.isEmpty()) {
    form_.ShowStatus(QString("%1 返回 %2").arg(MemberName(id)).arg(result));
  } else {
    form_.ShowStatus(QString("%1 返回 %2：%3").arg(MemberName(id)).arg(result).arg(last_reason_));
  }
  return result;
}

QString FormLogic::ControlReason() {
  if (env_.control == nullptr) return {};
  std::vector<Variant> none;
  const rivo::InvokeResult r = env_.control->Invoke(DispId::LastError, none);
  const auto* text = std::get_if<std::string>(&r.value);
  // Any failure of LastError, or a value that is not text, gives an empty reason.
  return r.ok() && text != nullptr ? QString::fromStdString(*text) : QString();
}

QString FormLogic::FailureText(const QString& text) const {
  return last_reason_.isEmpty() ? text : text + "\n原因：" + last_reason_;
}

// Text that is not a whole number, or lies outside the field's min..max, is refused with a warning
// and gives no value.
std::optional<long long> FormLogic::Field(const NumericField& field) {
  const QString text = form_.Text(field.name);
  const auto value = ParseWholeNumber(text);
  if (!value || *value < field.min || *value > field.max) {
    Show(RefusalMessage(field, text), MessageIcon::Warning);
    return std::nullopt;
  }
  return value;
}

QString FormLogic::DateTimeText() const { return env_.now().toString("yyyy/M/d H:mm:ss"); }

void FormLogic::Show(const QString& text, MessageIcon icon) { env_.messages->Show(kTitle, text, icon); }

// Result 0 reports success under the clicked button's caption. Any other value is an error that
// also carries last_reason_ when CallForResult found one.
void FormLogic::ShowResult(int32_t result) {
  if (result == 0) return Show(QString("%1成功").arg(clicked_), MessageIcon::Information);
  Show(FailureText(QString("%1失败（返回 %2）").arg(clicked_).arg(result)), MessageIcon::Critical);
}

void FormLogic::AddLine(const QString& line) { form_.AppendItem("List2", line); }

// ---- the auto-restart loop ---------------------------------------------------------

void FormLogic::WaitSeconds(double seconds, const std::function<void(double left)>& each_pass) {
  // Elapsed time is taken as an absolute difference, so a clock that steps backward still counts
  // toward the pause.
  const double t0 = rivo::host::Now();
  while (std::fabs(rivo::host::Now() - t0) < seconds) {
    // each_pass receives the seconds still left, computed afresh from the clock.
    if (each_pass) each_pass(seconds - std::fabs(rivo::host::Now() - t0));
    const QString today = env_.now().toString("yyyyMMdd");
    // Crossing into a new day ends the wait at once and updates start_date_, so the next restart
    // comes early.
    if (today != start_date_) {
      start_date_ = today;
      return;
    }
    // A stop click or a pending close, either one handled during the previous pass's PumpMessages,
    // ends the wait.
    if (stop_flag_ != 0 || close_pending_) return;
    rivo::host::PumpMessages();
    // A short sleep between passes keeps the window responsive without spinning a core.
    rivo::host::Sleep(0.05);
  }
}

void FormLogic::AutoRestart() {
  // No events are let through before the caption decides start or stop: a second click
  // queued behind this one (a double click) would otherwise run as a nested start, and
  // once that loop was stopped this one would start the machine restarting again.
  // A start while a device call runs has been refused by Click already.
  if (form_.Caption("Command31") != QString::fromUtf8(kAutoRestartIdle)) {
    form_.SetCaption("Command31", kAutoRestartIdle);
    form_.SetEnabled("Text7", true);
    stop_flag_ = -1;
    form_.ShowCountdown({});
    ShowAutoRestartStopped();
    return;
  }
  // After a stop the caption is idle at once, but the loop below may still be inside its restart
  // call. This check refuses a new start until that loop has unwound.
  if (auto_restart_active_) {
    form_.ShowStatus("上一轮自动重起还在结束，请稍后再按。");
    return;
  }
  // This field gives the spread of random extra seconds added to each pause. It is read once, so
  // later edits do not change a running loop.
  const auto range = Field(fields::kTopUpMaximum);
  if (!range || !Machine()) return;

  form_.SetEnabled("Text7", false);
  stop_flag_ = 0;
  form_.SetCaption("Command31", kAutoRestartRunning);
  auto_restart_active_ = true;
  // The loop runs until a stop sets stop_flag_ to -1, a close is pending, or RestartOnce fails.
  while (stop_flag_ != -1 && !close_pending_) {
    if (!RestartOnce()) break;
    if (stop_flag_ == -1 || close_pending_) break;  // stopped during the restart call
    // Example: with a range of 20 and a random value of 0.25, the pause is 0.25 × 20 + 10 = 15
    // seconds, and it is never below 10.
    const double pause = env_.random() * static_cast<double>(*range) + 10.0;
    // The pause counts down in whole seconds, changed only when the number does.
    int shown = -1;
    WaitSeconds(pause, [this, &shown](double left) {
      // Example: 14.2 seconds left rounds up to 15. The text changes only when this whole number
      // changes, and nothing is shown once it reaches 0.
      const int seconds = static_cast<int>(std::ceil(left));
      if (seconds == shown || seconds <= 0) return;
      shown = seconds;
      form_.ShowCountdown(QString("自动重起：%1 秒后再次重起").arg(seconds));
    });
    form_.ShowCountdown({});
  }
  auto_restart_active_ = false;
  // When the loop ends on a failed restart or a pending close, the caption still shows running and
  // is put back here; after a stop click it is already idle.
  if (form_.Caption("Command31") != QString::fromUtf8(kAutoRestartIdle)) {
    form_.SetCaption("Command31", kAutoRestartIdle);
    form_.SetEnabled("Text7", true);
  }
  stop_flag_ = -1;
  ShowAutoRestartStopped();
}

void FormLogic::ShowAutoRestartStopped() {
  // Any readout summary set since the last BusyScope is kept in front of the stopped notice.
  const QString stopped = "自动重起已停止";
  form_.ShowStatus(readout_summary_.isEmpty() ? stopped : readout_summary_ + "；" + stopped);
}

bool FormLogic::RestartOnce() {
  // Each restart takes its own busy scope, named after the restart button, because Click gives the
  // auto-restart button none. Other device buttons are refused during the call but not during the
  // pause.
  const BusyScope busy(*this, QString::fromUtf8(design::FindButton("Command15")->text));
  const auto machine = Machine();
  if (!machine) return false;
  AddLine(DateTimeText() + "设备重起");
  std::vector<Variant> args{port_, *machine};
  // A non-zero device result still counts as done and the loop continues. Only a missing machine,
  // a failed invocation or a non-numeric result stops it.
  return CallForResult(DispId::reStart, args).has_value();
}

// The manual restart already runs under Click's busy scope and reports only through the status
// line, with no result message box.
void FormLogic::RestartDevice() {
  const auto machine = Machine();
  if (!machine) return;
  AddLine(DateTimeText() + "设备重起");
  std::vector<Variant> args{port_, *machine};
  CallForResult(DispId::reStart, args);
}

}  // namespace tapbench
