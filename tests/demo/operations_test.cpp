// Every operation button: the fields it reads, the call that reaches the control, and
// what the operator is shown.
#include <QRegularExpression>

#include "demo/core/check_sample.h"
#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

// One row of the operation table. Its texts and selections are applied to the form, button is
// clicked, and the control is stubbed to return result. The row then expects exactly one call with
// id and args, the message boxes in order with their icons, and the result-list lines.
struct OperationCase {
  const char* name;  // test name
  const char* button;
  std::vector<std::pair<const char*, const char*>> texts;  // field, text
  std::vector<std::pair<const char*, int>> selections;     // combo, index
  // The control method the click must reach.
  DispId id;
  Args args;
  // The value the stubbed control returns; 0 is success in most rows, while -1 or 12 drive the
  // failure messages.
  int32_t result;
  Variant output;  // put into the last (by-reference) argument before returning
  std::vector<std::pair<QString, MessageIcon>> boxes;
  QStringList lines;
};

// Short names so the table rows stay readable.
constexpr auto kPlain = MessageIcon::None;
constexpr auto kInfo = MessageIcon::Information;
constexpr auto kError = MessageIcon::Critical;
// Marks a row with no by-reference output. The respond lambda writes the output only when it is
// not a std::monostate.
const Variant kNone{};

// clang-format off
const OperationCase kOperations[] = {
    {"SetRatesOk", "Command1", {{"Text8", "2"}, {"Text9", "3"}, {"Text10", "4"}}, {}, DispId::SetLevelMoney,
     {int16_t{3}, int32_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}}, 0, kNone, {{"设置费率成功", kPlain}}, {}},
    {"SetRatesFails", "Command1", {}, {}, DispId::SetLevelMoney, {int16_t{3}, int32_t{1}, uint8_t{1}, uint8_t{1}, uint8_t{1}}, -1,
     kNone, {{"设置费率失败", kError}}, {}},
    {"ChargingModeChargeFirst", "Command2", {}, {{"Combo4", 1}}, DispId::SetConsumerType, {int16_t{3}, int32_t{1}, int32_t{1}}, 0,
     kNone, {{"设置扣费模式成功", kInfo}}, {}},
    {"ClosePort", "Command6", {}, {}, DispId::CloseComm, {int16_t{3}}, 0, kNone, {{"关闭串口成功", kInfo}}, {}},
    {"RecordCount", "Command7", {}, {}, DispId::GetRecordCount, {int16_t{3}, int16_t{1}, 0.0}, 0, Variant{12.0}, {},
     {"2026/12/8 0:01:42|获取记录总数为：12"}},
    {"RecordCountFails", "Command7", {}, {}, DispId::GetRecordCount, {int16_t{3}, int16_t{1}, 0.0}, -1, kNone,
     {{"获取记录失败", kPlain}}, {}},
    {"GivenRecord", "Command8", {{"Text4", "300"}}, {}, DispId::GetOneRecord, {int16_t{3}, int32_t{1}, int32_t{300}, std::string()}, 0,
     Variant{std::string("3|2011-12-19 08:05:03|00123456|12.34|1")}, {}, {"3|2011-12-19 08:05:03|00123456|12.34|1"}},
    {"GivenRecordFails", "Command8", {}, {}, DispId::GetOneRecord, {int16_t{3}, int32_t{1}, int32_t{1}, std::string()}, -1, kNone,
     {}, {"获取指定记录失败"}},
    {"DeleteAllRecords", "Command9", {}, {}, DispId::DelALLRecord, {int16_t{3}, int32_t{1}}, -1, kNone, {{"删除全部记录失败（返回 -1）", kError}}, {}},
    {"CurrentRecord", "Command10", {}, {}, DispId::GetCurRecord, {int16_t{3}, int32_t{1}, std::string()}, 0,
     Variant{std::string("cur")}, {{"获取当前记录成功：\ncur", kInfo}}, {}},
    {"CurrentRecordShortReply", "Command10", {}, {}, DispId::GetCurRecord, {int16_t{3}, int32_t{1}, std::string()}, 12, kNone,
     {{"获取当前记录失败（返回 12）", MessageIcon::Warning}}, {}},
    {"InfraredOn", "Command13", {{"Text1", "2"}}, {}, DispId::SetInfrared, {int16_t{3}, int32_t{2}, int32_t{1}}, 0, kNone,
     {{"打开红外成功", kInfo}}, {}},
    {"InfraredOff", "Command14", {}, {}, DispId::SetInfrared, {int16_t{3}, int32_t{1}, int32_t{0}}, -1, kNone, {{"关闭红外失败（返回 -1）", kError}}, {}},
    {"RestartDevice", "Command15", {}, {}, DispId::reStart, {int16_t{3}, int32_t{1}}, -1, kNone, {}, {"2026/12/8 0:01:42设备重起"}},
    {"ListModeBlack", "Command16", {}, {{"Combo2", 0}}, DispId::setUsersModal, {int16_t{3}, int32_t{1}, uint8_t{1}}, 0, kNone,
     {{"设置黑白名单成功", kInfo}}, {}},
    {"ListModeWhite", "Command16", {}, {{"Combo2", 1}}, DispId::setUsersModal, {int16_t{3}, int32_t{1}, uint8_t{2}}, 0, kNone,
     {{"设置黑白名单成功", kInfo}}, {}},
    {"ChargingInterval", "Command21", {{"Text3", "7"}}, {}, DispId::setCostIn, {int16_t{3}, int32_t{1}, uint8_t{7}}, 0, kNone,
     {{"设置扣费间隔成功", kInfo}}, {}},
    {"DeleteGivenRecordPositionFirst", "Command23", {{"Text5", "300"}, {"Text1", "4"}}, {}, DispId::DeloneRecord,
     {int16_t{3}, int32_t{300}, int32_t{4}}, 0, kNone, {{"删除指定记录成功", kInfo}}, {}},
    {"FactorySettings", "Command24", {}, {}, DispId::RevertFactroy, {int16_t{3}, int32_t{1}}, 0, kNone, {{"还原出厂设置成功", kInfo}}, {}},
    {"ClearBlacklist", "Command26", {}, {}, DispId::DelAllLoseCard, {int16_t{3}, int32_t{1}}, -1, kNone, {{"清空黑名单失败（返回 -1）", kError}}, {}},
    {"BroadcastDisplayUserInfo", "Command29", {}, {{"Combo3", 3}}, DispId::SetDisplay, {int16_t{3}, int32_t{1}, int32_t{4}}, 0, kNone,
     {}, {}},
    {"BroadcastDisplayTime", "Command29", {}, {{"Combo3", 0}}, DispId::SetDisplay, {int16_t{3}, int32_t{1}, int32_t{1}}, -1, kNone,
     {}, {}},
    {"OneDisplayPowerSaving", "Command30", {}, {{"Combo3", 2}}, DispId::SetOneDisplay, {int16_t{3}, int32_t{1}, int32_t{3}}, 0,
     kNone, {{"设置1台显示成功", kInfo}}, {}},
    {"OneDisplayMachineNumber", "Command30", {}, {{"Combo3", 1}}, DispId::SetOneDisplay, {int16_t{3}, int32_t{1}, int32_t{2}}, 0,
     kNone, {{"设置1台显示成功", kInfo}}, {}},
    {"TopUpMaximum", "Command33", {{"Text7", "500"}}, {}, DispId::SetMaxaddMoney, {int16_t{3}, int32_t{1}, int32_t{500}}, 0, kNone,
     {{"充值最大值成功", kInfo}}, {}},
    {"ResetRecordFlags", "Command34", {}, {}, DispId::ResetRecordFlags, {int16_t{3}, int32_t{1}}, 0, kNone, {{"记录标志复位成功", kInfo}}, {}},
    {"WaterReleaseTest", "Command35", {{"Text11", "30"}}, {}, DispId::SetOpenTest, {int16_t{3}, int32_t{1}, int32_t{30}}, -1, kNone,
     {{"放水测试失败（返回 -1）", kError}}, {}},
    {"DailyLimit", "Command36", {{"Text12", "800"}}, {}, DispId::SetDayMaxmoney, {int16_t{3}, int32_t{1}, int32_t{800}}, 0, kNone,
     {{"日限额成功", kInfo}}, {}},
    {"ShowBalance", "Command37", {}, {}, DispId::SetSpareShow, {int16_t{3}, int32_t{1}, int32_t{1}}, 0, kNone, {{"显示消费余额成功", kInfo}}, {}},
    {"ShowRemainingTime", "Command38", {}, {}, DispId::SetSpareShow, {int16_t{3}, int32_t{1}, int32_t{2}}, 0, kNone,
     {{"显示剩余时间成功", kInfo}}, {}},
    {"PulseCount", "Command39", {{"Text12", "65535"}}, {}, DispId::SetPulseValue, {int16_t{3}, int32_t{1}, int32_t{65535}}, 0, kNone,
     {{"扣费脉冲数量成功", kInfo}}, {}},
    {"WorkModeLimitedTiming", "Command40", {}, {{"Combo5", 2}}, DispId::SetMachineWorkMode, {int16_t{3}, int32_t{1}, int32_t{3}}, 0,
     kNone, {{"设置工作模式成功", kInfo}}, {}},
    {"WorkModeWithoutCard", "Command40", {}, {{"Combo5", 4}}, DispId::SetMachineWorkMode, {int16_t{3}, int32_t{1}, int32_t{5}}, 0,
     kNone, {{"设置工作模式成功", kInfo}}, {}},
    {"FlowmeterCheckOn", "Command41", {}, {}, DispId::SetChkFlowmeter, {int16_t{3}, int32_t{1}, int32_t{1}}, 0, kNone,
     {{"打开流量计检测成功", kInfo}}, {}},
    {"FlowmeterCheckOff", "Command42", {}, {}, DispId::SetChkFlowmeter, {int16_t{3}, int32_t{1}, int32_t{0}}, 0, kNone,
     {{"关闭流量计检测成功", kInfo}}, {}},
    // Blanks around a number, a sign and leading zeros are taken (fractions are refused below).
    {"MachineWithBlanks", "Command13", {{"Text1", " 3 "}}, {}, DispId::SetInfrared, {int16_t{3}, int32_t{3}, int32_t{1}}, 0, kNone,
     {{"打开红外成功", kInfo}}, {}},
    {"MachineWithSignAndZeros", "Command13", {{"Text1", "+007"}}, {}, DispId::SetInfrared, {int16_t{3}, int32_t{7}, int32_t{1}}, 0,
     kNone, {{"打开红外成功", kInfo}}, {}},
};
// clang-format on

class Operation : public FormFixture, public ::testing::WithParamInterface<OperationCase> {};

// Applies the row's field texts and combo indexes, stubs the control, and clicks the button once.
// It then checks the single call, the boxes in order, the result lines, and that busy was
// released.
TEST_P(Operation, SendsItsCallAndShowsTheOutcome) {
  const OperationCase& c = GetParam();
  for (const auto& [field, text] : c.texts) form.SetText(field, text);
  // The result of SetCurrentIndex is not checked, so a row relies on the combo already holding
  // enough items for its index.
  for (const auto& [combo, index] : c.selections) form.SetCurrentIndex(combo, index);
  control.respond = [&c](DispId, Args& args) {
    // The last argument is the reply slot. In RecordCount, 12.0 lands in GetRecordCount's third
    // argument, and the line then reads "获取记录总数为：12".
    if (!std::holds_alternative<std::monostate>(c.output)) args.back() = c.output;
    return Returns(c.result);
  };
  logic->Click(c.button);

  // ASSERT stops the case before calls[0] is read when nothing, or more than one call, was sent.
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].id, c.id);
  EXPECT_EQ(control.calls[0].args, c.args);
  // The count is asserted first so the loop below can index shown by the expected boxes.
  ASSERT_EQ(messages.shown.size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(messages.shown[i].text, c.boxes[i].first);
    EXPECT_EQ(messages.shown[i].icon, c.boxes[i].second);
  }
  EXPECT_EQ(Lines(), c.lines);
  // Success and failure alike must leave the form not busy.
  EXPECT_FALSE(form.Busy());
}

// Each case is named after its row, for example EveryButton/Operation.SetRatesOk/…. The row names
// must therefore be unique and valid test-name characters.
INSTANTIATE_TEST_SUITE_P(EveryButton, Operation, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<OperationCase>& p) { return std::string(p.param.name); });

// A field that is not a number or does not fit is refused before anything is sent,
// with a message that names the field as the window shows it (its label, or the
// button it stands beside) and what it accepts.
struct RefusalCase {
  // The button clicked with the bad text in place.
  const char* button;
  const char* field;
  // Typed exactly as given, blanks included. The refusal message must quote it.
  const char* text;
  // The range text the message must contain, as the program words it.
  const char* accepts;
  // The label the operator sees for the field, in place of its object name.
  const char* shown_as;
};

// Covers non-numbers, blank and empty text, values one past each end of a range, signed numbers in
// unsigned fields, exponent forms, nan, inf and fractions. For example, "256" is one past Text1's
// 0 to 255, and "4294967295" does not fit Text2's signed 32-bit range.
const RefusalCase kRefusals[] = {
    {"Command13", "Text1", "abc", "0 到 255", "机号"},
    {"Command13", "Text1", "256", "0 到 255", "机号"},
    {"Command17", "Text1", " ", "0 到 255", "机号"},
    {"Command12", "Text1", "1x", "0 到 255", "机号"},
    {"Command1", "Text9", "300", "0 到 255", "卡片费率 B"},
    {"Command1", "Text8", "-1", "0 到 255", "卡片费率 A"},
    {"Command21", "Text3", "1.5e3", "0 到 255", "扣费间隔"},
    {"Command8", "Text4", "16777216", "0 到 16777215", "“获取指定记录”旁的"},
    {"Command23", "Text5", "65536", "0 到 65535", "“删除指定记录”旁的"},
    {"Command27", "Text6", "x", "0 到 255", "“修改机号”旁的"},
    {"Command33", "Text7", "70000", "0 到 65535", "“充值最大值”旁的"},
    {"Command35", "Text11", "", "0 到 65535", "“放水测试”旁的"},
    {"Command36", "Text12", "nan", "0 到 65535", "“日限额”旁的"},
    {"Command39", "Text12", "inf", "0 到 65535", "“日限额”旁的"},
    {"Command4", "Text13", "a", "0 到 255", "“清空FLASH”旁的起始机号"},
    {"Command4", "Text14", "300", "0 到 255", "“清空FLASH”旁的结束机号"},
    {"Command28", "Text1", "-", "0 到 255", "机号"},
    {"Command31", "Text7", "ten", "0 到 65535", "“充值最大值”旁的"},
    {"Command20", "Text2", "96|34|55|", "-2147483648 到 2147483647", "“读卡”旁的卡号"},
    {"Command20", "Text2", "4294967295", "-2147483648 到 2147483647", "“读卡”旁的卡号"},
    // Fractions, even whole-valued ones, are not whole numbers: refused, never rounded.
    {"Command13", "Text1", "1.5", "0 到 255", "机号"},
    {"Command28", "Text1", "2.0", "0 到 255", "机号"},
    {"Command8", "Text4", " 3.6 ", "0 到 16777215", "“获取指定记录”旁的"},
    {"Command27", "Text6", "1e1", "0 到 255", "“修改机号”旁的"},
    {"Command1", "Text10", "0.5", "0 到 255", "卡片费率 C"},
    {"Command4", "Text14", "2.", "0 到 255", "“清空FLASH”旁的结束机号"},
    {"Command36", "Text12", "-0.4", "0 到 65535", "“日限额”旁的"},
    {"Command20", "Text2", "12.0", "-2147483648 到 2147483647", "“读卡”旁的卡号"},
};

// Parameterised over kRefusals with the standard form fixture.
class Refusal : public FormFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Puts the bad text into one field, seeds List1 and removes the read-out log, then clicks. It
// expects no call and a single Warning box that quotes the input, its range and its visible label.
// Lists, the auto-restart caption and the log must all be left as they were.
TEST_P(Refusal, NamesTheFieldAndSendsNothing) {
  const RefusalCase& c = GetParam();
  form.SetText(c.field, c.text);
  // Command20 would append Text2 to List1, so a seeded list that stays {"100"} shows a refused
  // entry is not added.
  form.SetItems("List1", {"100"});
  // Starting without the log lets the last check prove a refused read-out (Command28) never opened
  // or truncated it.
  QFile::remove(log_path);
  logic->Click(c.button);

  EXPECT_TRUE(control.calls.empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  const QString text = messages.shown[0].text;
  // The input is quoted between full-width marks exactly as typed, so " " appears as “ ” and the
  // empty entry as “”.
  EXPECT_TRUE(text.contains(QString("“%1”").arg(c.text))) << text.toStdString();  // what was typed
  EXPECT_TRUE(text.contains(c.accepts)) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown_as))) << text.toStdString();
  // Object names are the program's own; the operator never sees them.
  EXPECT_FALSE(text.contains(QRegularExpression("(Text|Combo|List|Command|Check)\\d"))) << text.toStdString();
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(Lines().isEmpty());
  EXPECT_EQ(form.Items("List1"), QStringList{"100"});
  // The idle caption shows that a refused Text7 did not start the auto-restart loop (the Command31
  // row).
  EXPECT_EQ(form.Caption("Command31"), "自动重起");
  EXPECT_FALSE(QFile::exists(log_path));  // the read-out's log is not even emptied
}

// No name generator is given, so these cases are numbered in table order.
INSTANTIATE_TEST_SUITE_P(NumericFields, Refusal, ::testing::ValuesIn(kRefusals));

class Buttons : public FormFixture {};

// Command11 computes its check bytes locally. Nothing reaches the control, and the box has no
// icon.
TEST_F(Buttons, ChkTestShowsTheCheckBytesOfTheFixedSampleWithoutACall) {
  logic->Click("Command11");
  EXPECT_TRUE(control.calls.empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "ucXor:CE-- ucSum:D8");
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
  // The same computation over another frame: XOR 0x03, sum 0x03, so x + s = 6.
  EXPECT_EQ(CheckSampleText("01 02"), "ucXor:3-- ucSum:6");
}

// For each clock reading, Command12 must send nine arguments. These are port 3 and machine 1 as
// int16, then year, month, day, hour, minute and second as uint8, and the day of the week with
// Monday as 1 and Sunday as 7.
TEST_F(Buttons, SetTimeSendsTheCalendarFieldsWithMondayAsOne) {
  struct Case {
    QDateTime at;
    // The year is sent as two digits, so 2026 becomes 26 and 2100 becomes 0.
    std::vector<uint8_t> bytes;  // year .. second, day of week
  };
  // clang-format off
  const Case cases[] = {
      {QDateTime(QDate(2026, 12, 8), QTime(0, 1, 42)), {26, 12, 8, 0, 1, 42, 2}},   // a Tuesday
      {QDateTime(QDate(2027, 1, 3), QTime(23, 59, 59)), {27, 1, 3, 23, 59, 59, 7}},  // a Sunday
      {QDateTime(QDate(2100, 3, 1), QTime(12, 0, 5)), {0, 3, 1, 12, 0, 5, 1}},       // a Monday; year 0 to 99
  };
  // clang-format on
  for (const auto& c : cases) {
    // The fixture's current time, which the logic reads when it builds the call.
    now = c.at;
    control.calls.clear();
    // The result list is emptied each pass so Lines() holds only this click's line.
    form.SetItems("List2", {});
    logic->Click("Command12");
    ASSERT_EQ(control.calls.size(), 1u);
    EXPECT_EQ(control.calls[0].id, DispId::SetTime);
    const Args& sent = control.calls[0].args;
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[0], Variant{int16_t{3}});
    EXPECT_EQ(sent[1], Variant{int16_t{1}});
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(sent[2 + i], Variant{c.bytes[i]}) << c.at.toString().toStdString() << " byte " << i;
    // On success the line is the sent time plus "成功", for example "2026/12/8 0:01:42成功".
    EXPECT_EQ(Lines(), QStringList{c.at.toString("yyyy/M/d H:mm:ss") + "成功"});
  }
  // A failing SetTime adds no line and shows no box.
  control.respond = [](DispId, Args&) { return Returns(-1); };
  form.SetItems("List2", {});
  logic->Click("Command12");
  EXPECT_TRUE(Lines().isEmpty());
  EXPECT_TRUE(messages.shown.empty());
}

// On success Command27 copies the new number into Text1, so later calls address it. On failure
// Text1 keeps its number and only the failure line is added.
TEST_F(Buttons, ChangingTheMachineNumberFollowsTheNewNumberOnlyOnSuccess) {
  form.SetText("Text6", "5");
  logic->Click("Command27");
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].id, DispId::RenMachineNum);
  // The old machine number (Text1, still 1) goes as int32, and the new number from Text6 as uint8.
  EXPECT_EQ(control.calls[0].args, (Args{int16_t{3}, int32_t{1}, uint8_t{5}}));
  EXPECT_EQ(form.Text("Text1"), "5");
  EXPECT_EQ(Lines(), QStringList{"修改机号成功,新的机号：5"});
  // Shows Text1 really drives the next operation: SetInfrared now carries machine 5.
  logic->Click("Command13");  // later operations address machine 5
  EXPECT_EQ(control.calls.back().args[1], Variant{int32_t{5}});

  control.respond = [](DispId, Args&) { return Returns(-1); };
  // Clearing the list makes the failure line the only one left to compare.
  form.SetItems("List2", {});
  form.SetText("Text6", "9");
  logic->Click("Command27");
  EXPECT_EQ(form.Text("Text1"), "5");
  EXPECT_EQ(Lines(), QStringList{"修改机号失败"});
}

// Command4 walks machines Text13 to Text14 and asks each for its record count. A failed count logs
// "获取记录失败", a non-zero count logs "有记录", and only a count of 0 is followed by ErasyFlash.
TEST_F(Buttons, ClearFlashHandlesEachMachineOfTheRangeOnceAndErasesOnlyEmptyOnes) {
  form.SetText("Text13", "1");
  form.SetText("Text14", "3");
  control.respond = [](DispId id, Args& args) {
    if (id == DispId::GetRecordCount) {
      // The count call carries the machine as int16 in args[1], while ErasyFlash gets it as int32
      // (see the last check).
      const auto m = std::get<int16_t>(args[1]);
      if (m == 1) return Returns(-1);
      // Machine 2 reports 4 records and machine 3 none, so only machine 3 is erased.
      args[2] = m == 2 ? 4.0 : 0.0;
    }
    return Returns(0);
  };
  logic->Click("Command4");
  EXPECT_EQ(Lines(), QStringList({"1获取记录失败", "2有记录", "3清空FLASH"}));
  // Three counts in range order, then one erase. Machine 3's erase comes after its own count, as
  // the fourth call.
  ASSERT_EQ(control.calls.size(), 4u);
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(control.calls[static_cast<std::size_t>(m - 1)].id, DispId::GetRecordCount);
    EXPECT_EQ(control.calls[static_cast<std::size_t>(m - 1)].args[1], Variant{static_cast<int16_t>(m)});
  }
  EXPECT_EQ(control.calls[3].id, DispId::ErasyFlash);
  EXPECT_EQ(control.calls[3].args, (Args{int16_t{3}, int32_t{3}}));

  // A range that runs backwards handles no machine.
  control.calls.clear();
  // With start 3 after end 1, the loop runs zero times and sends nothing.
  form.SetText("Text13", "3");
  form.SetText("Text14", "1");
  logic->Click("Command4");
  EXPECT_TRUE(control.calls.empty());
}

// For both lost-card buttons, each List1 entry is sent as its own call in list order (DownUsers
// for Command18, DelOneLoseCard for Command19). A failing entry is skipped in the result list but
// does not stop the rest.
TEST_F(Buttons, LostCardListsGoOutEntryByEntryAndOnlySuccessesAreListed) {
  for (const bool report_lost : {true, false}) {
    control.calls.clear();
    form.SetItems("List2", {});
    form.SetItems("List1", {"100", "-5", "439041101"});
    // Only card -5 fails, so two of the three entries are listed with the success text.
    control.respond = [](DispId, Args& args) { return Returns(std::get<int32_t>(args[2]) == -5 ? -1 : 0); };
    logic->Click(report_lost ? "Command18" : "Command19");
    ASSERT_EQ(control.calls.size(), 3u);
    const DispId id = report_lost ? DispId::DownUsers : DispId::DelOneLoseCard;
    const int32_t cards[] = {100, -5, 439041101};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(control.calls[i].id, id);
      EXPECT_EQ(control.calls[i].args, (Args{int16_t{3}, int32_t{1}, cards[i]}));
    }
    const QString ok = report_lost ? "挂失卡片成功" : "反挂失成功";
    EXPECT_EQ(Lines(), QStringList({"100" + ok, "439041101" + ok}));
    // After the run, List1's selection rests on its last entry, index 2.
    EXPECT_EQ(form.CurrentIndex("List1"), 2);
  }
}

// An empty List1 sends nothing and says nothing. A list with any entry that is not a whole signed
// number is refused before its first entry is sent, and the message names the bad entry and the
// card-number list.
TEST_F(Buttons, LostCardListsWithNothingToSendOrABadEntryCallNothing) {
  logic->Click("Command18");
  EXPECT_TRUE(control.calls.empty());
  EXPECT_TRUE(messages.shown.empty());

  // "100.5" is refused like a fractional field, not rounded to 100.
  for (const char* bad : {"12ab", "100.5"}) {
    messages.shown.clear();
    form.SetItems("List1", {"100", bad});
    logic->Click("Command19");
    EXPECT_TRUE(control.calls.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(bad));
    EXPECT_TRUE(messages.shown[0].text.contains("卡号列表"));
  }
}

// Each serial from the reader stub is shown as a signed 32-bit number: 0x1A2B3C4D gives 439041101,
// 0xFFFFFFFE gives -2, and 0x80000000 gives -2147483648. Command20 then appends Text2 unchanged to
// List1.
TEST_F(Buttons, ReadCardPutsTheSignedSerialIntoText2AndAddCopiesItToTheList) {
  const std::pair<uint32_t, QString> cases[] = {
      {0x1A2B3C4Du, "439041101"}, {0xFFFFFFFEu, "-2"}, {0x80000000u, "-2147483648"}};
  for (const auto& [serial, text] : cases) {
    reader.card = serial;
    logic->Click("Command25");
    EXPECT_EQ(form.Text("Text2"), text);
    logic->Click("Command20");
    EXPECT_EQ(form.Items("List1").back(), text);
  }
  EXPECT_TRUE(control.calls.empty());  // the reader library is called directly, not the control
  EXPECT_TRUE(messages.shown.empty());
  // LastResult keeps the reader's return code, 0 here.
  EXPECT_EQ(logic->LastResult(), 0);
}

// A non-zero reader result is a failure. Text2 keeps its old text, a Critical box starting
// "读卡号失败!" appears, and LastResult becomes that code.
TEST_F(Buttons, ReadCardWithoutACardSaysSoAndLeavesText2) {
  reader.result = 1;
  form.SetText("Text2", "123");
  logic->Click("Command25");
  EXPECT_EQ(form.Text("Text2"), "123");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("读卡号失败!")) << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
  EXPECT_EQ(logic->LastResult(), 1);
}

// Command32 empties only the result list and Command22 only List1. Neither reaches the control.
TEST_F(Buttons, ClearButtonsEmptyTheirListsOnly) {
  form.SetItems("List1", {"1", "2"});
  form.SetItems("List2", {"a"});
  logic->Click("Command32");
  EXPECT_TRUE(Lines().isEmpty());
  EXPECT_EQ(form.Items("List1").size(), 2);
  logic->Click("Command22");
  EXPECT_TRUE(form.Items("List1").isEmpty());
  EXPECT_TRUE(control.calls.empty());
}

// Each irreversible button first asks one question naming what it does, the machine and the port.
// A "no" sends nothing, shows no box, marks the status cancelled and releases busy. A "yes" sends
// one call with port 3 and the machine from Text1 as int32.
TEST_F(Buttons, IrreversibleButtonsAskFirstNamingTheMachineAndSendOnlyWhenConfirmed) {
  struct Case {
    const char* button;
    DispId id;
    const char* caption;
    const char* consequence;
  };
  const Case cases[] = {
      {"Command24", DispId::RevertFactroy, "还原出厂设置", "擦除"},
      {"Command9", DispId::DelALLRecord, "删除全部记录", "全部记录"},
      {"Command26", DispId::DelAllLoseCard, "清空黑名单", "全部挂失卡号"},
  };
  form.SetText("Text1", "7");
  for (const auto& c : cases) {
    control.calls.clear();
    messages.asked.clear();
    messages.confirm = false;
    logic->Click(c.button);
    EXPECT_TRUE(control.calls.empty()) << c.button;
    ASSERT_EQ(messages.asked.size(), 1u) << c.button;
    const QString question = messages.asked[0].text;
    // "7 号机" comes from Text1 and "串口 3" from the fixture's port.
    for (const char* part : {c.caption, c.consequence, "7 号机", "串口 3"})
      EXPECT_TRUE(question.contains(QString::fromUtf8(part))) << question.toStdString();
    EXPECT_TRUE(messages.shown.empty()) << c.button;
    EXPECT_TRUE(form.statuses.back().contains("已取消")) << form.statuses.back().toStdString();
    EXPECT_FALSE(form.Busy());

    messages.confirm = true;
    logic->Click(c.button);
    ASSERT_EQ(control.calls.size(), 1u) << c.button;
    EXPECT_EQ(control.calls[0].id, c.id);
    EXPECT_EQ(control.calls[0].args, (Args{int16_t{3}, int32_t{7}}));
    // Clears the confirmed call's box so the next case's check that a refusal shows no box starts
    // from empty.
    messages.shown.clear();
  }
  // A machine number that does not fit is refused before anything is asked.
  messages.asked.clear();
  control.calls.clear();
  // 300 is outside 0 to 255, so the number is refused before any question is asked.
  form.SetText("Text1", "300");
  logic->Click("Command24");
  EXPECT_TRUE(messages.asked.empty());
  EXPECT_TRUE(control.calls.empty());
}

// With no work mode selected (index -1), Command40 refuses and names the field instead of sending
// a mode. The rows above map index 2 to mode 3, so -1 would otherwise become mode 0.
TEST_F(Buttons, AWorkModeSelectionClearedByTheParameterDisplayIsNotSentAsModeZero) {
  form.SetCurrentIndex("Combo5", -1);
  logic->Click("Command40");
  EXPECT_TRUE(control.calls.empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("机器工作模式"));
}

}  // namespace
}  // namespace tapbench::testing
