// The form over the real control, talking to rivo-sim on a pseudo-terminal: the
// acceptance path of a new user (open port 1, parameters, every record into the list
// and the log).
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/demo/form_fixture.h"

extern char** environ;

namespace tapbench::testing {
namespace {

#ifdef TAPBENCH_RIVO_SIM

class AgainstSimulator : public ::testing::Test {
 protected:
  void SetUp() override { TestHome(); }
  // Starts rivo-sim (machines 1 to 3 and `options`) as COM1 and loads the form over the real control.
  void Start(const std::vector<std::string>& options) {
    link_ = sim_dir_.filePath("com1");
    const std::string link = link_.toStdString();
    std::vector<std::string> argv_s{TAPBENCH_RIVO_SIM, "--machines", "1-3", "--link", link};
    argv_s.insert(argv_s.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The simulator prints its device path; the test needs only the link.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&sim_, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    for (int i = 0; i < 100 && !QFile::exists(link_); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(link_)) << "rivo-sim did not publish " << link;
    setenv("RIVO_COM1", link.c_str(), 1);

    control_ = rivo::CreateObject("VOLSTEN.CRivo");
    ASSERT_NE(control_, nullptr);
    FormEnvironment env;
    env.control = control_.get();
    env.form = &form;
    env.messages = &messages;
    env.settings = &settings;
    env.reader = &reader;
    env.random = [] { return 0.5; };
    env.log_path = log_dir_.filePath("rivoReadTest.txt");
    logic = std::make_unique<FormLogic>(env);
    logic->Load();
  }
  void TearDown() override {
    if (logic) logic->Unload();
    if (sim_ > 0) {
      kill(sim_, SIGTERM);
      waitpid(sim_, nullptr, 0);
    }
  }
  QByteArray Log() const {
    QFile f(log_dir_.filePath("rivoReadTest.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  MemoryForm form;
  RecordingPresenter messages;
  MemorySettings settings;
  FakeReader reader;
  std::unique_ptr<FormLogic> logic;

 private:
  QTemporaryDir sim_dir_;
  QTemporaryDir log_dir_;
  QString link_;
  pid_t sim_ = 0;
  std::unique_ptr<rivo::DispatchObject> control_;
};

TEST_F(AgainstSimulator, OpensPortOneListsTheParametersAndReadsEveryRecord) {
  Start({"--records", "4"});
  ASSERT_NE(logic, nullptr);
  logic->Click("Command5");
  ASSERT_EQ(form.Items("List2").size(), 1) << (messages.shown.empty() ? "" : messages.shown[0].text.toStdString());
  EXPECT_TRUE(form.Items("List2")[0].endsWith("|打开串口成功！"));

  form.SetItems("List2", {});
  logic->Click("Command17");
  const QStringList params = form.Items("List2");
  ASSERT_GE(params.size(), 3);
  EXPECT_EQ(params[1], "获取参数成功");
  EXPECT_EQ(params[2], "设备版本：2.0");
  EXPECT_TRUE(params.contains("机号:1")) << params.join("\n").toStdString();
  EXPECT_TRUE(form.Text("Text2").startsWith("96|34|55|88|")) << form.Text("Text2").toStdString();

  form.SetItems("List2", {});
  logic->Click("Command28");
  const QStringList records = form.Items("List2");
  ASSERT_EQ(records.size(), 4) << records.join("\n").toStdString();
  QByteArray expected;
  for (const QString& r : records) {
    EXPECT_FALSE(r.startsWith("读取发生错误在：")) << r.toStdString();
    expected += r.toUtf8() + "\r\n";
  }
  EXPECT_EQ(Log(), expected);
  EXPECT_TRUE(messages.shown.empty());
}

// Replies that come too late are taken for the next request's: the list still holds
// every record once, at its own position (the simulator numbers them 1 upward), and
// the summary counts what the log holds.
TEST_F(AgainstSimulator, LateRepliesLeaveEveryRecordAtItsOwnPosition) {
  Start({"--records", "12", "--seed", "3", "--fault", "1:late=0.3", "--late-ms", "2300"});
  ASSERT_NE(logic, nullptr);
  logic->Click("Command5");
  form.SetItems("List2", {});
  logic->Click("Command28");
  const QStringList lines = form.Items("List2");
  ASSERT_EQ(lines.size(), 12) << lines.join("\n").toStdString();
  int read = 0;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i] == QString("读取发生错误在：%1").arg(i + 1)) continue;
    EXPECT_TRUE(lines[i].startsWith(QString("%1|").arg(i + 1))) << lines.join("\n").toStdString();
    ++read;
  }
  EXPECT_EQ(Log().count('\n'), read);
  EXPECT_TRUE(form.statuses.back().startsWith(QString("获取所有记录完成：读到 %1 条").arg(read)))
      << form.statuses.back().toStdString();
  EXPECT_GE(read, 10) << "the line should give most records";
}

#endif

}  // namespace
}  // namespace tapbench::testing

#if defined(TAPBENCH_READER_LIB) && defined(TAPBENCH_RIVO_VCARD)

namespace tapbench::testing {
namespace {

// "读卡" through the virtual reader library, bound by the program itself.
TEST(ReaderLibraryTest, ReadsTheSerialOfThePlacedCardAndFailsWithoutOne) {
  TestHome();
  QTemporaryDir dir;
  const std::string image = dir.filePath("card").toStdString();
  setenv("RIVO_VCARD", image.c_str(), 1);
  const std::string place = std::string(TAPBENCH_RIVO_VCARD) + " place --uid 1A2B3C4D >/dev/null";
  ASSERT_EQ(std::system(place.c_str()), 0);

  ReaderLibrary reader(TAPBENCH_READER_LIB);
  uint32_t serial = 0;
  ASSERT_EQ(reader.GetGuid(serial), 0) << reader.Problem();
  EXPECT_EQ(serial, 0x1A2B3C4Du);

  const std::string remove = std::string(TAPBENCH_RIVO_VCARD) + " remove >/dev/null";
  ASSERT_EQ(std::system(remove.c_str()), 0);
  serial = 7;
  EXPECT_NE(reader.GetGuid(serial), 0);
  EXPECT_EQ(serial, 7u);

  ReaderLibrary missing("/nonexistent/libUsbMf010.so");
  EXPECT_EQ(missing.GetGuid(serial), kReaderUnavailable);
  EXPECT_NE(missing.Problem().find("/nonexistent/libUsbMf010.so"), std::string::npos);
}

}  // namespace
}  // namespace tapbench::testing

#endif
