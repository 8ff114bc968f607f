// "获取所有记录": every record of one machine into the result list and the log file,
// with progress and a stop between two records. The log is rewritten only once the
// machine has given its count. After a failed read, a position counts only when two
// reads of it agree; the summary counts what the list and the log hold.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "control/records/confirmed_reads.h"
#include "control/records/record_text.h"
#include "demo/core/form_logic.h"
#include "demo/core/member_names.h"

namespace tapbench {

using rivo::DispId;
using rivo::Variant;

namespace {

// Exchanges per position: a failure, a reply meant for the position before and two
// agreeing reads fit.
constexpr int kReadoutAttempts = 4;
// Only a reply refused as stale would make the reader wait this long for the line;
// the read-out refuses none.
constexpr double kReadoutResyncSeconds = 16;

// The read-out's last status: how many positions were read, which failed twice, and
// how many a stop left unread.
QString ReadoutSummary(int read, const QList<int>& failed, int unread, int count) {
  QString text = QString(unread > 0 ? "获取所有记录已停止：读到 %1 条" : "获取所有记录完成：读到 %1 条").arg(read);
  if (!failed.isEmpty()) {
    // The first few failed positions by number; the list holds a line for every one.
    constexpr qsizetype kNamed = 20;
    QStringList named;
    for (qsizetype i = 0; i < failed.size() && i < kNamed; ++i) named.append(QString::number(failed[i]));
    if (failed.size() > kNamed) named.append("…");
    text += QString("，失败 %1 条（位置 %2）").arg(failed.size()).arg(named.join("、"));
  }
  if (unread > 0) text += QString("，未读 %1 条").arg(unread);
  return text + QString("，共 %1 条").arg(count);
}

}  // namespace

void FormLogic::ReadAllRecords() {
  // Checked before the log is touched: a refused field changes nothing.
  const auto first_machine = Narrow<int16_t>(Field(fields::kMachine));
  if (!first_machine) return;

  double count_value = 0;
  const auto counted = RecordCount(*first_machine, &count_value);
  if (!counted || *counted != 0) return;  // ends silently; the previous log stays as it was
  const int count = count_value > 0 ? static_cast<int>(count_value) : 0;

  QFile log(env_.log_path);
  QDir().mkpath(QFileInfo(env_.log_path).absolutePath());
  const bool logging = log.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (!logging) form_.ShowStatus(QString("日志文件无法写入：%1（记录照常列出）").arg(env_.log_path));

  // A reply that came too late is taken for the next request's: once a read has
  // failed, a position counts only when two reads of it agree. Text1 and Check1 are
  // read afresh for every exchange.
  readout_stop_ = false;
  bool ended = false;  // the field was refused or the call could not be made (already shown)
  rivo::records::InStepReader steps({kReadoutAttempts, kReadoutResyncSeconds},
                                    [this, &ended] { return ended || readout_stop_ || close_pending_; });
  int read_count = 0;
  QList<int> failed;
  int position = 1;
  for (; position <= count; ++position) {
    if (readout_stop_ || close_pending_) break;
    form_.ShowProgress(position, count);
    const auto read_once = [&]() -> std::optional<std::string> {
      const auto machine = Machine();
      if (!machine) {
        ended = true;
        return std::nullopt;
      }
      const DispId source = form_.IsChecked("Check1") ? DispId::GetOneRecordForCharger : DispId::GetOneRecord;
      std::vector<Variant> args{port_, *machine, int32_t{position}, std::string()};
      const auto r = CallForResult(source, args);
      if (!r) {
        ended = true;
        return std::nullopt;
      }
      last_result_ = *r;
      const auto* text = std::get_if<std::string>(&args[3]);
      if (*r != 0 || text == nullptr) return std::nullopt;
      return *text;
    };
    const auto plausible = [](const std::string&) { return rivo::records::Judgement::kPlausible; };
    const auto record = steps.Read(read_once, plausible, rivo::records::RecordKey, !steps.InStep());
    if (ended) {
      form_.ShowProgress(0, 0);
      return;
    }
    if (record) {
      ++read_count;
      AddLine(QString::fromStdString(*record));
      if (logging) {
        log.write(record->data(), static_cast<qint64>(record->size()));
        log.write("\r\n", 2);
      }
    } else if (readout_stop_ || close_pending_) {
      break;  // stopped before the position was confirmed: it is unread, not failed
    } else {
      failed.append(position);
      AddLine("读取发生错误在：" + QString::number(position));
    }
  }
  form_.ShowProgress(0, 0);
  const int unread = count - (position - 1);
  // Set after this operation's own BusyScope began, so it outlives the read-out.
  readout_summary_ = ReadoutSummary(read_count, failed, unread, count);
  form_.ShowStatus(readout_summary_);
}

}  // namespace tapbench
