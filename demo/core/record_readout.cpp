// "获取所有记录": every record of one machine into the result list and the log file,
// with progress and a stop between two records.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "demo/core/form_logic.h"
#include "demo/core/member_names.h"

namespace tapbench {

using rivo::DispId;
using rivo::Variant;

namespace {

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
  // Checked before the log is emptied: a refused field changes nothing.
  const auto first_machine = Narrow<int16_t>(Field(fields::kMachine));
  if (!first_machine) return;

  QFile log(env_.log_path);
  QDir().mkpath(QFileInfo(env_.log_path).absolutePath());
  const bool logging = log.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (!logging) form_.ShowStatus(QString("日志文件无法写入：%1（记录照常列出）").arg(env_.log_path));

  double count_value = 0;
  const auto counted = RecordCount(*first_machine, &count_value);
  if (!counted || *counted != 0) return;  // ends silently; the log stays empty
  const int count = count_value > 0 ? static_cast<int>(count_value) : 0;

  readout_stop_ = false;
  int read_count = 0;
  QList<int> failed;
  int position = 1;
  for (; position <= count; ++position) {
    if (readout_stop_ || close_pending_) break;
    form_.ShowProgress(position, count);
    bool read = false;
    // A position that fails is asked once more; Text1 and Check1 are read afresh each time.
    for (int attempt = 0; attempt < 2 && !read; ++attempt) {
      const auto machine = Machine();
      if (!machine) {
        form_.ShowProgress(0, 0);
        return;
      }
      const DispId source = form_.IsChecked("Check1") ? DispId::GetOneRecordForCharger : DispId::GetOneRecord;
      std::vector<Variant> args{port_, *machine, int32_t{position}, std::string()};
      const auto r = CallForResult(source, args);
      if (!r) {
        form_.ShowProgress(0, 0);
        return;
      }
      last_result_ = *r;
      const auto* text = std::get_if<std::string>(&args[3]);
      if (*r == 0 && text != nullptr) {
        read = true;
        AddLine(QString::fromStdString(*text));
        if (logging) {
          log.write(text->data(), static_cast<qint64>(text->size()));
          log.write("\r\n", 2);
        }
      }
    }
    if (read) {
      ++read_count;
    } else {
      failed.append(position);
      AddLine("读取发生错误在：" + QString::number(position));
    }
  }
  form_.ShowProgress(0, 0);
  const int unread = count - (position - 1);
  form_.ShowStatus(ReadoutSummary(read_count, failed, unread, count));
}

}  // namespace tapbench
