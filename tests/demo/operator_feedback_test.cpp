// What the operator is told: a failure carries the control's reason, a choice or the
// card list is named as the window shows it (fields: operations_test's refusals), and
// a silent machine gives one box that says so.
#include <QRegularExpression>

#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

// Object names are the program's own; the operator never sees them.
const QRegularExpression kObjectName("(Text|Combo|List|Command|Check)\\d");

class OperatorFeedback : public FormFixture {
 protected:
  void Fail(int32_t result, const std::string& reason) {
    control.last_error = reason;
    control.respond = [result](DispId, Args&) { return Returns(result); };
  }
  QString AllStatuses() const { return form.statuses.join("\n"); }
};

TEST_F(OperatorFeedback, AFailedOpenGivesThePortsErrorText) {
  Fail(2, "Error (2): CommOpen (CreateFile) - No such file or directory");
  form.SetText("Combo1", "4");
  logic->Click("Command5");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("打开串口失败！")) << messages.shown[0].text.toStdString();
  EXPECT_TRUE(messages.shown[0].text.contains("No such file or directory")) << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
}

// Every kind of outcome a failed call has (a box of its own text, a result box, a
// list line, nothing at all) leaves the control's reason where the operator sees it.
struct ReasonCase {
  const char* button;
  const char* shown;  // the fixed text the operator saw before ("" for the result box)
  bool in_box;        // the reason is in the box (else in the status bar)
};

// clang-format off
const ReasonCase kReasons[] = {
    {"Command7", "获取记录失败", true},       // a box of its own
    {"Command1", "设置费率失败", true},       // a box of its own
    {"Command13", "打开红外失败（返回 -1）", true},  // the result box
    {"Command23", "删除指定记录失败（返回 -1）", true},
    {"Command6", "关闭串口失败（返回 -1）", true},
    {"Command8", "获取指定记录失败", false},  // a list line
    {"Command17", "参数返回失败", false},     // a list line
    {"Command12", "", false},                // shows nothing on failure
};
// clang-format on

class FailureReason : public OperatorFeedback, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(FailureReason, IsTheControlsLastError) {
  const ReasonCase& c = GetParam();
  const std::string reason = "no complete reply from machine 1 on port 3 within 2 s";
  Fail(-1, reason);
  logic->Click(c.button);
  const QString why = QString::fromStdString(reason);
  if (c.in_box) {
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(c.shown)) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(why)) << messages.shown[0].text.toStdString();
  } else {
    EXPECT_TRUE(form.statuses.back().contains(why)) << AllStatuses().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfOutcome, FailureReason, ::testing::ValuesIn(kReasons),
                         [](const ::testing::TestParamInfo<ReasonCase>& p) { return std::string(p.param.button); });

TEST_F(OperatorFeedback, ASuccessLeavesNoOldReasonBehind) {
  Fail(-1, "no complete reply");
  logic->Click("Command13");
  Fail(0, "");
  logic->Click("Command13");
  EXPECT_FALSE(form.statuses.back().contains("no complete reply")) << AllStatuses().toStdString();
}

TEST_F(OperatorFeedback, AFailedCardReadSaysWhyWithTheLibrarysTextOrWhatTheCodeMeans) {
  struct Case {
    int32_t result;
    const char* problem;  // the library's text, or why it could not be bound
    const char* reason;
  };
  const Case cases[] = {
      {1, "", "RFGetGuid 返回 1：读卡器上没有读到卡片"},
      {3, "no card in the field", "RFGetGuid 返回 3：no card in the field"},
      {-100, "cannot load the card reader library libUsbMf010.so", "cannot load the card reader library"},
  };
  for (const auto& c : cases) {
    messages.shown.clear();
    reader.result = c.result;
    reader.problem = c.problem;
    logic->Click("Command25");
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.startsWith("读卡号失败!")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
  }
}

TEST_F(OperatorFeedback, TheCurrentRecordOfASilentMachineIsOneBoxSayingWhatHappened) {
  for (const int32_t result : {-1, 12}) {  // nothing waiting; a short reply
    messages.shown.clear();
    Fail(result, "GetCurRecord: no answer from machine 1 on port 3");
    logic->Click("Command10");
    ASSERT_EQ(messages.shown.size(), 1u) << result;
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.contains("获取当前记录失败")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(result))) << text.toStdString();
    EXPECT_TRUE(text.contains("no answer from machine 1")) << text.toStdString();
  }
}

TEST_F(OperatorFeedback, ChoicesAndTheCardListAreNamedAsTheWindowShowsThem) {
  form.SetCurrentIndex("Combo4", -1);
  logic->Click("Command2");
  form.SetCurrentIndex("Combo5", -1);
  logic->Click("Command40");
  form.SetItems("List1", {"12ab"});
  logic->Click("Command18");
  ASSERT_EQ(messages.shown.size(), 3u);
  EXPECT_TRUE(messages.shown[0].text.contains("设置扣费模式")) << messages.shown[0].text.toStdString();
  EXPECT_TRUE(messages.shown[1].text.contains("机器工作模式")) << messages.shown[1].text.toStdString();
  EXPECT_TRUE(messages.shown[2].text.contains("卡号列表")) << messages.shown[2].text.toStdString();
  for (const auto& shown : messages.shown) EXPECT_FALSE(shown.text.contains(kObjectName)) << shown.text.toStdString();
  EXPECT_TRUE(control.calls.empty());
}

}  // namespace
}  // namespace tapbench::testing
