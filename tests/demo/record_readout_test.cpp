// "获取所有记录": the result list and the log file hold the same record texts in
// position order; after a failure a position counts only when two reads agree, so a
// late reply is never listed as the next position's record; a position that gives
// no record is reported; the summary counts what the log holds; progress and stop.
#include <QFile>
#include <deque>
#include <random>
#include <set>

#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

QString Record(int position, const char* kind = "record") {
  return QString("%1|%2|2011-12-19 08:05:03|00123456|12.34|1").arg(kind).arg(position);
}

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

TEST_F(RecordReadout, AFailedCountKeepsThePreviousLogAndNoRecordsEmptyIt) {
  struct Case {
    int count;  // -1: the count could not be read
    QByteArray log_after;
  };
  const Case cases[] = {{-1, "earlier read-out\r\n"}, {0, ""}};
  for (const auto& c : cases) {
    QFile old(log_path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier read-out\r\n");
    old.close();
    Machine(c.count);
    control.calls.clear();
    logic->Click("Command28");
    EXPECT_EQ(Log(), c.log_after) << c.count;
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(control.calls.size(), 1u);
  }
}

TEST_F(RecordReadout, APositionGivingNoRecordIsReportedAndLeftOutOfTheLog) {
  Machine(3, {{2, 99}});
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), "读取发生错误在：2", Record(3)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(3) + "\r\n").toUtf8());
  // Four tries of the failing position; after it, two agreeing reads.
  EXPECT_EQ(PositionsAsked(), (std::vector<int32_t>{1, 2, 2, 2, 2, 3, 3}));
}

// The line as seed timing makes it: a call takes a reply that is still on its way
// from an earlier call before its own, and its own then waits for the next call. A
// late reply fails its call when nothing earlier is waiting; a lost one never comes.
class SeedLine {
 public:
  explicit SeedLine(int count) : count_(count) {}
  std::function<bool(int exchange)> late = [](int) { return false; };
  std::function<bool(int exchange)> lost = [](int) { return false; };

  rivo::InvokeResult Answer(DispId id, Args& args) {
    if (id == DispId::GetRecordCount) {
      args[2] = static_cast<double>(count_);
      return Returns(0);
    }
    const int exchange = exchange_++;
    const bool is_lost = lost(exchange);
    const bool is_late = !is_lost && late(exchange);
    const bool earlier_waiting = !waiting_.empty();
    if (!is_lost) waiting_.push_back(Record(std::get<int32_t>(args[2])).toStdString());
    if (!earlier_waiting && (is_late || is_lost)) return Returns(-1);
    args[3] = waiting_.front();
    waiting_.pop_front();
    return Returns(0);
  }

 private:
  int count_;
  int exchange_ = 0;
  std::deque<std::string> waiting_;
};

TEST_F(RecordReadout, LateRepliesAreNeverListedAsAnotherPositionsRecord) {
  struct Case {
    const char* name;
    int count;
    std::set<int> late;  // exchanges (0-based, record reads only)
    std::set<int> lost;
    std::vector<int32_t> asked;
  };
  // clang-format off
  const Case cases[] = {
      {"one late reply", 4, {1}, {}, {1, 2, 2, 3, 3, 3, 4, 4, 4}},
      {"late at the last position", 3, {2}, {}, {1, 2, 3, 3}},
      {"a lost reply", 3, {}, {1}, {1, 2, 2, 3, 3}},
      {"late again after a lost reply", 4, {1, 5}, {3}, {1, 2, 2, 3, 3, 3, 3, 4, 4, 4}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SeedLine line(c.count);
    line.late = [&c](int e) { return c.late.count(e) > 0; };
    line.lost = [&c](int e) { return c.lost.count(e) > 0; };
    control.respond = [&line](DispId id, Args& args) { return line.Answer(id, args); };
    control.calls.clear();
    form.SetItems("List2", {});
    logic->Click("Command28");
    QStringList expected;
    QByteArray log;
    for (int p = 1; p <= c.count; ++p) {
      expected.append(Record(p));
      log += (Record(p) + "\r\n").toUtf8();
    }
    EXPECT_EQ(Lines(), expected) << c.name;
    EXPECT_EQ(Log(), log) << c.name;
    EXPECT_EQ(PositionsAsked(), c.asked) << c.name;
    EXPECT_EQ(form.statuses.back(), QString("获取所有记录完成：读到 %1 条，共 %1 条").arg(c.count)) << c.name;
  }
}

// Whatever the line does, the summary's figures are the log's (records read are its
// lines, failures the list's error lines) and every record listed is its position's.
TEST_F(RecordReadout, TheSummaryCountsWhatTheLogHolds) {
  std::mt19937 random_line(3);
  const auto roll = [&random_line](int) { return random_line() % 10; };
  for (int round = 0; round < 20; ++round) {
    const int count = 12;
    SeedLine line(count);
    line.late = [&roll](int e) { return roll(e) < 3; };  // three in ten come late
    line.lost = [&roll](int e) { return roll(e) < 1; };  // one in ten never comes
    control.respond = [&line](DispId id, Args& args) { return line.Answer(id, args); };
    control.calls.clear();
    form.SetItems("List2", {});
    logic->Click("Command28");
    const int log_lines = static_cast<int>(Log().count('\n'));
    const int error_lines = static_cast<int>(Lines().filter("读取发生错误在：").size());
    const QString summary = form.statuses.back();
    EXPECT_TRUE(summary.startsWith(QString("获取所有记录完成：读到 %1 条").arg(log_lines))) << summary.toStdString();
    EXPECT_EQ(summary.contains(QString("失败 %1 条").arg(error_lines)), error_lines > 0) << summary.toStdString();
    EXPECT_EQ(log_lines + error_lines, count) << summary.toStdString();
    for (int i = 0; i < Lines().size(); ++i) {
      const QString shown = Lines()[i];
      if (!shown.startsWith("读取发生错误在：")) EXPECT_EQ(shown, Record(i + 1));
    }
  }
}

TEST_F(RecordReadout, TheSummaryCountsWhatWasReadAndNamesWhatFailed) {
  struct Case {
    int count;
    std::map<int32_t, int> failures;
    const char* summary;
  };
  const Case cases[] = {
      {3, {}, "获取所有记录完成：读到 3 条，共 3 条"},
      {30, {{2, 4}}, "获取所有记录完成：读到 29 条，失败 1 条（位置 2），共 30 条"},
      {5, {{1, 4}, {4, 5}, {5, 1}}, "获取所有记录完成：读到 3 条，失败 2 条（位置 1、4），共 5 条"},
  };
  for (const auto& c : cases) {
    Machine(c.count, c.failures);
    logic->Click("Command28");
    EXPECT_EQ(form.statuses.back(), QString::fromUtf8(c.summary));
  }
}

TEST_F(RecordReadout, AStoppedReadOutSaysHowFarItGot) {
  Machine(6, {{2, 4}});
  on_record = [this](int32_t position) {
    if (position == 4) logic->StopReadout();
  };
  logic->Click("Command28");
  // Position 4 was read once of the two it needs after the failure: unread, not read.
  EXPECT_EQ(Lines(), QStringList({Record(1), "读取发生错误在：2", Record(3)}));
  EXPECT_EQ(form.statuses.back(), "获取所有记录已停止：读到 2 条，失败 1 条（位置 2），未读 3 条，共 6 条");
}

TEST_F(RecordReadout, APositionFailingOnceIsReadOnTheRetryAndTheNextOnesTwice) {
  Machine(3, {{2, 1}});
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({Record(1), Record(2), Record(3)}));
  EXPECT_EQ(Log(), (Record(1) + "\r\n" + Record(2) + "\r\n" + Record(3) + "\r\n").toUtf8());
  EXPECT_EQ(PositionsAsked(), (std::vector<int32_t>{1, 2, 2, 3, 3}));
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
