// The operation buttons: each reads its fields, refuses a field that does not fit
// before anything is sent, calls one member and shows what came back.
#include "demo/core/check_sample.h"
#include "demo/core/form_design.h"
#include "demo/core/form_logic.h"
#include "demo/core/member_names.h"
#include "demo/core/parameter_display.h"

namespace tapbench {

using rivo::DispId;
using rivo::Variant;

// Arguments go as port, machine and, when given, the value. A refused machine field returns before
// anything is sent, and a nullopt from CallForResult means the dispatch failure was already shown,
// so nothing more is shown.
void FormLogic::SimpleCall(DispId id, std::optional<Variant> value) {
  const auto machine = Machine();
  if (!machine) return;
  std::vector<Variant> args{port_, *machine};
  if (value) args.push_back(*value);
  if (auto r = CallForResult(id, args)) {
    // The broadcast display setting shows nothing; every other simple call its result.
    if (id != DispId::SetDisplay) ShowResult(*r);
  }
}

// The machine is checked first so that its refusal comes before the value field's; SimpleCall
// reads it again. The value is narrowed to uint8_t when as_byte is set, else to int32_t.
void FormLogic::SimpleFieldCall(DispId id, const NumericField& field, bool as_byte) {
  if (!Machine()) return;
  const auto value = Field(field);
  if (!value) return;
  if (as_byte) {
    SimpleCall(id, Variant{static_cast<uint8_t>(*value)});
  } else {
    SimpleCall(id, Variant{static_cast<int32_t>(*value)});
  }
}

void FormLogic::ConfirmedCall(const char* button, DispId id, const char* consequence) {
  const auto machine = Machine();
  if (!machine) return;
  // `button` has to be an object name the design table lists, since the caption is read straight
  // from the entry found.
  const QString caption = QString::fromUtf8(design::FindButton(button)->text).trimmed();
  // For machine 3 on port 1 the question ends "确定要对 3 号机（串口 1）执行吗？", after the caption and the
  // consequence text.
  const QString question = QString("“%1”%2\n\n确定要对 %3 号机（串口 %4）执行吗？")
                               .arg(caption, QString::fromUtf8(consequence))
                               .arg(*machine)
                               .arg(port_);
  // Declining only reports in the status bar; no call is made.
  if (!env_.messages->Confirm(kTitle, question)) {
    form_.ShowStatus(QString("已取消“%1”，没有发送任何命令。").arg(caption));
    return;
  }
  SimpleCall(id, std::nullopt);
}

void FormLogic::OpenPort() {
  // The port number is parsed from Combo1's text and must lie in 1 to 255.
  const auto port = Field(fields::kPort);
  if (!port) return;
  const auto chosen = static_cast<int16_t>(*port);
  std::vector<Variant> args{chosen, int32_t{9600}};
  const auto r = CallForResult(DispId::OpenComm, args);
  if (!r || *r != 0) {
    // The port that was open stays the one every command goes to, and the port box
    // shows it again.
    if (port_ > 0) form_.SetCurrentIndex("Combo1", port_ - 1);
    // Only a non-zero result gets this box; a dispatch failure has already been shown by the call.
    if (r) Show(FailureText("打开串口失败！"), MessageIcon::Critical);
    return;
  }
  // port_ changes only after a successful open, and the saved "comPort" value is what start-up
  // restores.
  port_ = chosen;
  env_.settings->Write("comPort", QString::number(port_));
  AddLine(DateTimeText() + "|打开串口成功！");
}

void FormLogic::ClosePort() {
  // Closes port_ as it stands, which is 0 until a port has been opened.
  std::vector<Variant> args{port_};
  if (auto r = CallForResult(DispId::CloseComm, args)) ShowResult(*r);
}

void FormLogic::SetRates() {
  const auto machine = Machine();
  if (!machine) return;
  const auto a = Field(fields::kRateA);
  if (!a) return;
  const auto b = Field(fields::kRateB);
  if (!b) return;
  const auto c = Field(fields::kRateC);
  if (!c) return;
  std::vector<Variant> args{port_, *machine, static_cast<uint8_t>(*a), static_cast<uint8_t>(*b),
                            static_cast<uint8_t>(*c)};
  const auto r = CallForResult(DispId::SetLevelMoney, args);
  if (!r) return;
  // Kept for LastResult(), alongside what CallForResult reports.
  last_result_ = *r;
  if (*r == 0) {
    Show("设置费率成功");
  } else {
    Show(FailureText("设置费率失败"), MessageIcon::Critical);
  }
}

void FormLogic::GetCurrentRecord() {
  const auto machine = Machine();
  if (!machine) return;
  // The empty string is an out-argument the control fills; it is read back from args[2] after the
  // call.
  std::vector<Variant> args{port_, *machine, std::string()};
  const auto r = CallForResult(DispId::GetCurRecord, args);
  if (!r) return;
  // A machine with nothing to give leaves no record to show: one box says what happened.
  if (*r != 0) {
    Show(FailureText(QString("获取当前记录失败（返回 %1）").arg(*r)), MessageIcon::Warning);
    return;
  }
  // If the control left something other than text there, the box shows empty text after the
  // caption.
  const auto* text = std::get_if<std::string>(&args[2]);
  Show(QString("%1成功：\n%2").arg(clicked_, text ? QString::fromStdString(*text) : QString()),
       MessageIcon::Information);
}

void FormLogic::CheckSample() { Show(CheckSampleText()); }

void FormLogic::SetClock() {
  // The machine is narrowed to int16_t here, where most handlers pass int32_t.
  const auto machine = Narrow<int16_t>(Field(fields::kMachine));
  if (!machine) return;
  const QDateTime now = env_.now();
  // In "yyMMdd hh:mm:ss" the pieces at 0, 2 and 4 are year, month and day, and those at 7, 10 and
  // 13 are hour, minute and second; 6 is the space and 9 and 12 the colons. Qt's dayOfWeek gives 1
  // for Monday to 7 for Sunday.
  const QString s = now.toString("yyMMdd hh:mm:ss");
  const auto piece = [&s](int at) { return static_cast<uint8_t>(s.mid(at, 2).toUInt()); };
  std::vector<Variant> args{port_,     *machine,  piece(0),
                            piece(2),  piece(4),  piece(7),
                            piece(10), piece(13), static_cast<uint8_t>(now.date().dayOfWeek())};
  const auto r = CallForResult(DispId::SetTime, args);
  if (r && *r == 0) AddLine(DateTimeText() + "成功");
}

void FormLogic::GetParameters() {
  const auto machine = Machine();
  if (!machine) return;
  // A line of 50 dashes separates each attempt in the results list.
  AddLine(QString(50, '-'));
  // The current block goes in as an in-out argument; parameter_bytes_ is replaced only on success
  // and only when the control returns bytes.
  std::vector<Variant> args{port_, *machine, rivo::Bytes(parameter_bytes_)};
  const auto r = CallForResult(DispId::GetMachineParms, args);
  if (!r) return;
  if (*r != 0) {
    AddLine("参数返回失败");
    return;
  }
  AddLine("获取参数成功");
  if (const auto* block = std::get_if<rivo::Bytes>(&args[2])) parameter_bytes_ = *block;
  // Only the exact text "新版" selects the newer layout; any other text in Combo6 reads as the older
  // one.
  const bool new_generation = form_.Text("Combo6") == QString::fromUtf8(kNewGeneration);
  const auto work_mode = [this](int value) {
    // 0 clears the selection; a value past the last item cannot be selected and the
    // line shows what was selected before.
    form_.SetCurrentIndex("Combo5", value - 1);
    return form_.Text("Combo5");
  };
  for (const QString& line : ParameterLines(parameter_bytes_, new_generation, work_mode)) AddLine(line);
  // The hex dump goes into Text2, which AddCardNumber refuses as a card number.
  form_.SetText("Text2", ParameterDump(parameter_bytes_));
}

void FormLogic::LostCards(bool report_lost) {
  const QStringList entries = form_.Items("List1");
  if (entries.isEmpty()) return;
  // Every entry is checked before the first call, so a bad entry sends nothing at all.
  std::vector<int32_t> cards;
  for (const QString& entry : entries) {
    const auto card = ParseWholeNumber(entry);
    if (!card || *card < fields::kCardNumber.min || *card > fields::kCardNumber.max) {
      Show(QString("卡号列表中的“%1”不是卡号：须为 %2 到 %3 之间的整数。未执行任何操作。")
               .arg(entry)
               .arg(fields::kCardNumber.min)
               .arg(fields::kCardNumber.max),
           MessageIcon::Warning);
      return;
    }
    cards.push_back(static_cast<int32_t>(*card));
  }
  const DispId id = report_lost ? DispId::DownUsers : DispId::DelOneLoseCard;
  // One call per entry, in list order. Each pass selects the entry's row, stops if a close is
  // pending, and reads the machine field again, since the window's events run during calls; a
  // refused field or a dispatch failure stops the remaining entries.
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (close_pending_) return;
    form_.SetCurrentIndex("List1", static_cast<int>(i));
    const auto machine = Machine();
    if (!machine) return;
    std::vector<Variant> args{port_, *machine, cards[static_cast<std::size_t>(i)]};
    const auto r = CallForResult(id, args);
    if (!r) return;
    // Only successes are logged; a non-zero result is left to the status bar and the next entry
    // still goes.
    if (*r == 0) AddLine(entries[i] + (report_lost ? "挂失卡片成功" : "反挂失成功"));
  }
}

void FormLogic::AddCardNumber() {
  // Only card numbers go into the list: it is saved with "|" between entries, and
  // Text2 may hold a parameter dump.
  const QString text = form_.Text("Text2").trimmed();
  const auto card = ParseWholeNumber(text);
  if (!card || *card < fields::kCardNumber.min || *card > fields::kCardNumber.max) {
    Show(RefusalMessage(fields::kCardNumber, form_.Text("Text2")), MessageIcon::Warning);
    return;
  }
  form_.AppendItem("List1", text);
}

void FormLogic::ClearCardNumbers() { form_.SetItems("List1", {}); }

void FormLogic::ClearResults() { form_.SetItems("List2", {}); }

void FormLogic::ReadCard() {
  // This goes through the card reader, not the control, so it sets last_reason_ itself for
  // FailureText and the status bar.
  uint32_t serial = 0;
  form_.ShowStatus("正在执行 RFGetGuid …");
  const int32_t r = env_.reader->GetGuid(serial);
  last_result_ = r;
  if (r != 0) {
    const std::string problem = env_.reader->Problem();
    last_reason_ = QString("RFGetGuid 返回 %1：%2")
                       .arg(r)
                       .arg(problem.empty() ? QString("读卡器上没有读到卡片") : QString::fromStdString(problem));
    form_.ShowStatus(last_reason_);
    Show(FailureText("读卡号失败!"), MessageIcon::Critical);
    return;
  }
  last_reason_.clear();
  form_.ShowStatus("RFGetGuid 返回 0");
  // The serial is shown as a signed 32-bit number, so 4294967295 appears as -1; that keeps it
  // within the card-number range AddCardNumber accepts.
  form_.SetText("Text2", QString::number(static_cast<int32_t>(serial)));
}

void FormLogic::Display(bool broadcast) {
  const QString shown = form_.Text("Combo3");
  // Display modes 0, 1 and 3 of the design table map to 1, 2 and 4; any other text, mode 2
  // included, sends 3.
  int32_t mode = 3;  // "节电"
  if (shown == QString::fromUtf8(design::kDisplayModes[0])) mode = 1;
  if (shown == QString::fromUtf8(design::kDisplayModes[1])) mode = 2;
  if (shown == QString::fromUtf8(design::kDisplayModes[3])) mode = 4;
  SimpleCall(broadcast ? DispId::SetDisplay : DispId::SetOneDisplay, Variant{mode});
}

std::optional<int32_t> FormLogic::RecordCount(int16_t machine, double* count) {
  // The third argument is an out-argument; *count is written only on a zero result, as whatever
  // number the control returned, or 0 when it is not a number.
  std::vector<Variant> args{port_, machine, Variant{0.0}};
  const auto r = CallForResult(DispId::GetRecordCount, args);
  if (r && *r == 0) {
    const auto n = VariantNumber(args[2]);
    *count = n ? *n : 0.0;
  }
  return r;
}

void FormLogic::GetRecordCount() {
  const auto machine = Narrow<int16_t>(Field(fields::kMachine));
  if (!machine) return;
  double count = 0;
  const auto r = RecordCount(*machine, &count);
  if (!r) return;
  if (*r == 0) {
    // Up to 12 significant digits, so a count of 1500 prints as "1500".
    AddLine(DateTimeText() + "|获取记录总数为：" + QString::number(count, 'g', 12));
  } else {
    Show(FailureText("获取记录失败"));
  }
}

void FormLogic::GetGivenRecord() {
  const auto machine = Machine();
  if (!machine) return;
  const auto position = Narrow<int32_t>(Field(fields::kRecordPosition));
  if (!position) return;
  std::vector<Variant> args{port_, *machine, *position, std::string()};
  const auto r = CallForResult(DispId::GetOneRecord, args);
  if (!r) return;
  const auto* text = std::get_if<std::string>(&args[3]);
  // A zero result without text in args[3] still counts as a failure.
  if (*r == 0 && text != nullptr) {
    AddLine(QString::fromStdString(*text));
  } else {
    AddLine("获取指定记录失败");
  }
}

void FormLogic::DeleteGivenRecord() {
  const auto machine = Machine();
  if (!machine) return;
  const auto position = Narrow<int32_t>(Field(fields::kDeletePosition));
  if (!position) return;
  // The position comes before the machine number.
  std::vector<Variant> args{port_, *position, *machine};
  if (auto r = CallForResult(DispId::DeloneRecord, args)) ShowResult(*r);
}

void FormLogic::ChangeMachineNumber() {
  const auto machine = Machine();
  if (!machine) return;
  const auto renumber = Field(fields::kNewMachine);
  if (!renumber) return;
  // The text as typed is kept before the call and copied into Text1 only on success, so later
  // commands address the renumbered machine.
  const QString new_text = form_.Text("Text6");
  std::vector<Variant> args{port_, *machine, static_cast<uint8_t>(*renumber)};
  const auto r = CallForResult(DispId::RenMachineNum, args);
  if (!r) return;
  if (*r != 0) {
    AddLine("修改机号失败");
    return;
  }
  form_.SetText("Text1", new_text);
  AddLine("修改机号成功,新的机号：" + new_text);
}

void FormLogic::ClearFlash() {
  const auto first = Field(fields::kFirstMachine);
  if (!first) return;
  const auto last = Field(fields::kLastMachine);
  if (!last) return;
  // The range is inclusive: 1 to 3 visits three machines, and a first machine above the last does
  // nothing. A machine is erased only when its record count is 0; a close request stops the loop
  // before the next machine.
  for (long long m = *first; m <= *last; ++m) {
    if (close_pending_) return;
    double count = 0;
    const auto r = RecordCount(static_cast<int16_t>(m), &count);
    if (!r) return;
    if (*r != 0) {
      AddLine(QString::number(m) + "获取记录失败");
    } else if (count != 0) {
      AddLine(QString::number(m) + "有记录");
    } else {
      // The machine goes as int32_t here, while RecordCount passes it as int16_t.
      std::vector<Variant> args{port_, static_cast<int32_t>(m)};
      if (!Call(DispId::ErasyFlash, args)) return;  // its result is not looked at
      AddLine(QString::number(m) + "清空FLASH");
    }
  }
}

}  // namespace tapbench
