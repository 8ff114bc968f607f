// "获取所有记录": the result list and the log file hold the same record texts in
// position order; a position failing twice is reported; progress and stop.
#include <QFile>

#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

class RecordReadout : public FormFixture {
 protected:
  // A machine with `count` records; failures[position] = how many calls of it fail first.
  void Machine(int count, std::map<int32_t, int> failures = {}) {
    failures_ = std::move(failures);
    control.respond = [this, count](DispId id, Args& args) {
      if (id == DispId::GetRecordCount) {
        if (count < 0) return Returns(-1);
        args[2] = static_cast<double>(count);
        return Returns(0);
      }
      const int32_t position = std::get<int32_t>(args[2]);
      if (on_record) on_record(position);
      if (failures_[position]-- > 0) return Returns(-1);
      const char* kind = id == DispId::GetOneRecordForCharger ? "charger" : "record";
      args[3] = std::string(kind) + "|" + std::to_string(position) + "|2011-12-19 08:05:03|00123456|12.34|1";
      return Returns(0);
    };
  }
  static QString Record(int position, const char* kind = "record") {
    return QString("%1|%2|2011-12-19 08:05:03|00123456|12.34|1").arg(kind).arg(position);
  }
  QByteArray Log() const {
    QFile f(log_path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
  }
  std::vector<int32_t> PositionsAsked(DispId id = DispId::GetOneRecord) const {
    std::vector<int32_t> out;
    for (const auto& c : control.CallsTo(id)) out.push_back(std::get<int32_t>(c.args[2]));
    return out;
  }

  std::function<void(int32_t)> on_record;

 private:
  std::map<int32_t, int> failures_;
};

TEST_F(RecordReadout, ThreeRecordsFillTheListAndTheLogInPositionOrder) {
  Machine(3);
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), Record(2), Record(3)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(2) + "\r\n" + Record(3) + "\r\n").toUtf8());
  ASSERT_FALSE(control.calls.empty());
  EXPECT_EQ(control.calls[0].id, DispId::GetRecordCount);
  EXPECT_EQ(control.calls[0].args[1], Variant{int16_t{1}});
  EXPECT_EQ(control.calls[1].args, (Args{int16_t{3}, int32_t{1}, int32_t{1}, std::string()}));
  EXPECT_EQ(form.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {0, 0}}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordReadout, NoRecordsLeaveAnEmptiedLogAndTheListAsItWas) {
  QFile old(log_path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("earlier read-out\r\n");
  old.close();
  for (const int count : {0, -1}) {  // none, and a count that could not be read
    Machine(count);
    control.calls.clear();
    logic->Click("Command28");
    EXPECT_TRUE(QFile::exists(log_path));
    EXPECT_EQ(Log(), QByteArray());
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(control.calls.size(), 1u);
  }
}

TEST_F(RecordReadout, APositionFailingTwiceIsReportedAndLeftOutOfTheLog) {
  Machine(3, {{2, 2}});
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), "读取发生错误在：2", Record(3)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(3) + "\r\n").toUtf8());
  EXPECT_EQ(PositionsAsked(), (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST_F(RecordReadout, TheSummaryCountsWhatWasReadAndNamesWhatFailed) {
  struct Case {
    int count;
    std::map<int32_t, int> failures;
    const char* summary;
  };
  const Case cases[] = {
      {3, {}, "获取所有记录完成：读到 3 条，共 3 条"},
      {30, {{2, 2}}, "获取所有记录完成：读到 29 条，失败 1 条（位置 2），共 30 条"},
      {5, {{1, 2}, {4, 5}, {5, 1}}, "获取所有记录完成：读到 3 条，失败 2 条（位置 1、4），共 5 条"},
  };
  for (const auto& c : cases) {
    Machine(c.count, c.failures);
    logic->Click("Command28");
    EXPECT_EQ(form.statuses.back(), QString::fromUtf8(c.summary));
  }
}

TEST_F(RecordReadout, AStoppedReadOutSaysHowFarItGot) {
  Machine(6, {{2, 2}});
  on_record = [this](int32_t position) {
    if (position == 3) logic->StopReadout();
  };
  logic->Click("Command28");
  EXPECT_EQ(form.statuses.back(), "获取所有记录已停止：读到 2 条，失败 1 条（位置 2），未读 3 条，共 6 条");
}

TEST_F(RecordReadout, APositionFailingOnceIsReadOnTheRetry) {
  Machine(3, {{2, 1}});
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), Record(2), Record(3)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(2) + "\r\n" + Record(3) + "\r\n").toUtf8());
  EXPECT_EQ(PositionsAsked(), (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST_F(RecordReadout, TheChargerBoxReadsEveryPositionAsAChargerRecord) {
  form.SetChecked("Check1", true);
  Machine(2);
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1, "charger"), Record(2, "charger")}));
  EXPECT_EQ(PositionsAsked(DispId::GetOneRecordForCharger), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(PositionsAsked(DispId::GetOneRecord).empty());
}

TEST_F(RecordReadout, FieldsChangedDuringTheReadOutApplyToTheFollowingCalls) {
  Machine(3);
  on_record = [this](int32_t position) {
    if (position == 1) {
      form.SetText("Text1", "2");
      form.SetChecked("Check1", true);
    }
  };
  logic->Click("Command28");
  const auto calls = control.calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].id, DispId::GetOneRecord);
  EXPECT_EQ(calls[2].id, DispId::GetOneRecordForCharger);
  EXPECT_EQ(calls[2].args[1], Variant{int32_t{2}});
}

TEST_F(RecordReadout, WithoutAWritableLogFolderTheListStillFills) {
  // A log "folder" that is a plain file cannot be created, even by root.
  QFile blocker(log_dir.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  log_path = log_dir.filePath("not-a-folder/rivoReadTest.txt");
  Start(&control);
  Machine(2);
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), Record(2)}));
  EXPECT_FALSE(QFile::exists(log_path));
  EXPECT_TRUE(form.statuses.join("\n").contains("日志文件无法写入")) << form.statuses.join("\n").toStdString();
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordReadout, StopEndsTheReadOutBetweenTwoRecords) {
  Machine(5);
  on_record = [this](int32_t position) {
    if (position == 2) logic->StopReadout();
  };
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), Record(2)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(2) + "\r\n").toUtf8());
  EXPECT_EQ(PositionsAsked(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(form.progress.back(), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(form.statuses.back().contains("已停止")) << form.statuses.back().toStdString();

  // The next read-out starts afresh.
  on_record = nullptr;
  control.calls.clear();
  form.SetItems("List2", {});
  logic->Click("Command28");
  EXPECT_EQ(Lines().size(), 5);
}

}  // namespace
}  // namespace tapbench::testing
