// "获取设备参数": the labelled lines of both device generations, the work-mode
// selection, and the hexadecimal dump in Text2.
#include "demo/core/parameter_display.h"
#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

// Fifty hyphens: the separator line that every query puts first in List2, on success and on
// failure alike.
const QString kHyphens(50, '-');

// Builds a 50-byte parameter block that is zero apart from a fixed three-byte start, then lets
// each map entry set its own index. For example, {{5, 1}} gives 96 34 55 00 00 01 followed by 44
// zeros.
rivo::Bytes Block(std::map<int, uint8_t> values) {
  rivo::Bytes block(50, 0);
  block[0] = 0x96;
  block[1] = 0x34;
  block[2] = 0x55;
  for (const auto& [i, v] : values) block[static_cast<std::size_t>(i)] = v;
  return block;
}

class ParameterDisplay : public FormFixture {
 protected:
  // The block is written into the third argument only when the result is 0, so a failed call
  // leaves the argument as it was sent.
  void Answer(const rivo::Bytes& block, int32_t result = 0) {
    control.respond = [block, result](DispId, Args& args) {
      if (result == 0) args[2] = block;
      return Returns(result);
    };
  }
};

TEST_F(ParameterDisplay, NewGenerationListsEveryLabelledFieldAndDumpsTheBlock) {
  // clang-format off
  Answer(Block({{5, 1}, {11, 7}, {12, 15}, {13, 3}, {16, 10}, {17, 20}, {18, 30}, {19, 5}, {20, 1}, {21, 2},
                {25, 0}, {26, 60}, {34, 1}, {35, 44}, {36, 0}, {38, 1}, {42, 1}, {43, 0}}));
  // clang-format on
  logic->Click("Command17");
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].id, DispId::GetMachineParms);
  EXPECT_EQ(control.calls[0].args, (Args{int16_t{3}, int32_t{1}, rivo::Bytes{}}));
  // Two-byte fields read high byte first: bytes 34 and 35 (1, 44) give 1*256+44 = 300, and bytes
  // 42 and 43 (1, 0) give 256.
  EXPECT_EQ(Lines(), QStringList({kHyphens, "获取参数成功", "设备版本：2.0", "机号:1", "客户号:7", "扇区号:15",
                                  "扣费模式:先扣费", "工作模式:限额计时", "扣费脉冲值:300", "流量计检测:关闭",
                                  "费率A:10", "费率B:20", "费率C:30", "扣费间隔:5", "红外模式:1", "显示模式:2",
                                  "限额时间:60", "挂失人数:256"}));
  // A work-mode byte of 3 selects Combo5 item 2, since value v selects index v-1.
  EXPECT_EQ(form.CurrentIndex("Combo5"), 2);
  const QString dump = form.Text("Text2");
  EXPECT_TRUE(dump.startsWith("96|34|55|00|00|01|")) << dump.toStdString();
  // Each byte is dumped as two hex digits plus '|', so 50 bytes make 150 characters.
  EXPECT_EQ(dump.size(), 150);
  // Byte 35 starts at offset 3*35 = 105, and 44 shows as 2C.
  EXPECT_EQ(dump.mid(3 * 35, 3), "2C|");
  // The block is sent back in on the next call, as the form's own byte array.
  logic->Click("Command17");
  EXPECT_EQ(std::get<rivo::Bytes>(control.calls[1].args[2]).size(), 50u);
}

TEST_F(ParameterDisplay, TwoByteAndChoiceFieldsReadAsDescribed) {
  struct Case {
    std::map<int, uint8_t> bytes;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {{{34, 200}, {35, 0}}, "扣费脉冲值:51200"}, {{{34, 255}, {35, 255}}, "扣费脉冲值:65535"},
      {{{36, 9}}, "流量计检测:打开"},            {{{38, 0}}, "扣费模式:先暂停"},
      {{{42, 0}, {43, 255}}, "挂失人数:255"},    {{{25, 1}, {26, 0}}, "限额时间:256"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Answer(Block(c.bytes));
    // The list is cleared so that each case finds only the lines of its own query.
    form.SetItems("List2", {});
    logic->Click("Command17");
    EXPECT_TRUE(Lines().contains(QString::fromUtf8(c.line))) << c.line;
  }
}

// The work-mode line names the item Combo5 shows after the query. When a value has no item, that
// is the item left selected from before.
TEST_F(ParameterDisplay, WorkModeSelectsTheComboItemOrLeavesItWhenItCannot) {
  struct Case {
    uint8_t value;
    int selected_before;
    int selected_after;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {1, 3, 0, "工作模式:普通计时"}, {5, 0, 4, "工作模式:无卡消费"},
      {0, 2, -1, "工作模式:"},         // 0 clears the selection
      {6, 1, 1, "工作模式:普通计量"},  // past the last item: the earlier selection stays
      {200, 4, 4, "工作模式:无卡消费"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    form.SetCurrentIndex("Combo5", c.selected_before);
    Answer(Block({{13, c.value}}));
    form.SetItems("List2", {});
    logic->Click("Command17");
    EXPECT_EQ(form.CurrentIndex("Combo5"), c.selected_after);
    EXPECT_EQ(Lines().value(7), QString::fromUtf8(c.line));
  }
}

TEST_F(ParameterDisplay, OldGenerationReadsItsOwnPositions) {
  // Combo6 item 1 picks the old generation. Its rates are at bytes 21 to 23, the interval at 41,
  // and the infrared and display modes at 24 and 25.
  form.SetCurrentIndex("Combo6", 1);
  Answer(Block({{5, 2}, {12, 8}, {13, 9}, {16, 99}, {21, 11}, {22, 12}, {23, 13}, {24, 1}, {25, 4}, {41, 6}}));
  logic->Click("Command17");
  EXPECT_EQ(Lines(), QStringList({kHyphens, "获取参数成功", "设备版本：1.0", "机号:2", "客户号:8", "扇区号:9",
                                  "费率A:11", "费率B:12", "费率C:13", "扣费间隔:6", "红外模式:1", "显示模式:4"}));
  EXPECT_EQ(form.CurrentIndex("Combo5"), 0);  // the old generation has no work mode
}

TEST_F(ParameterDisplay, AFailedQueryShowsTheHyphenLineAndLeavesText2) {
  form.SetText("Text2", "keep");
  // With result -1 the block is never written, so only the failure line follows the hyphens.
  Answer({}, -1);
  logic->Click("Command17");
  EXPECT_EQ(Lines(), QStringList({kHyphens, "参数返回失败"}));
  EXPECT_EQ(form.Text("Text2"), "keep");
}

TEST(ParameterLines, LinesWhoseBytesLieBeyondAShortBlockAreLeftOut) {
  // Index 35 is the last byte, so the pulse value 1*256+1 = 257 appears, while the fields at 36,
  // 38 and 42 to 43 do not.
  const std::vector<uint8_t> block(36, 1);  // up to index 35
  const QStringList lines = ParameterLines(block, true, [](int) { return QString("x"); });
  EXPECT_TRUE(lines.contains("扣费脉冲值:257"));
  for (const char* missing : {"流量计检测:", "扣费模式:", "挂失人数:"}) {
    for (const QString& line : lines) EXPECT_FALSE(line.startsWith(QString::fromUtf8(missing))) << missing;
  }
  // An empty old-generation block yields only the version line, so the name callback is never
  // needed.
  EXPECT_EQ(ParameterLines({}, false, nullptr), QStringList{"设备版本：1.0"});
}

}  // namespace
}  // namespace tapbench::testing
