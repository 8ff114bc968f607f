// The real window, offscreen: object names, captions byte for byte, the logo at the
// control's own picture size, clicks through real widgets, and busy buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "demo/core/form_design.h"
#include "demo/ui/main_window.h"
#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    FormEnvironment env;
    env.control = &control;
    env.messages = &messages;
    env.settings = &settings;
    env.reader = &reader;
    env.random = [] { return 0.5; };
    env.log_path = "/nowhere/rivoReadTest.txt";
    window = std::make_unique<MainWindow>(env);
    window->Start();
  }
  template <typename W>
  W* Child(const char* name) {
    return window->findChild<W*>(name);
  }

  FakeControl control;
  RecordingPresenter messages;
  MemorySettings settings;
  FakeReader reader;
  std::unique_ptr<MainWindow> window;
};

TEST_F(Window, CarriesTheDescribedNamesCaptionsAndInitialTexts) {
  EXPECT_EQ(window->windowTitle(), "DEMO V2.0");
  for (const auto& b : design::kButtons) {
    auto* button = Child<QPushButton>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
  }
  EXPECT_EQ(Child<QPushButton>("Command3"), nullptr);
  EXPECT_EQ(window->findChildren<QPushButton*>(QRegularExpression("^Command\\d+$")).size(), 41);
  for (const auto& f : design::kFields) {
    auto* edit = Child<QLineEdit>(f.name);
    ASSERT_NE(edit, nullptr) << f.name;
    EXPECT_EQ(edit->text(), QString::fromUtf8(f.text)) << f.name;
  }
  for (const char* combo : {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6"}) EXPECT_NE(Child<QComboBox>(combo), nullptr) << combo;
  for (const char* list : {"List1", "List2"}) EXPECT_NE(Child<QListWidget>(list), nullptr) << list;
  ASSERT_NE(Child<QCheckBox>("Check1"), nullptr);
  EXPECT_EQ(Child<QCheckBox>("Check1")->text(), "充值机");
  EXPECT_FALSE(Child<QCheckBox>("Check1")->isChecked());
  EXPECT_EQ(Child<QGroupBox>("Frame2")->title(), "通讯区");
  EXPECT_EQ(Child<QGroupBox>("Frame3")->title(), "共公参数");
  EXPECT_EQ(Child<QGroupBox>("Frame4")->title(), "");
}

TEST_F(Window, CaptionsKeepTheirChineseTextAndTrailingBlanks) {
  const std::pair<const char*, QByteArray> captions[] = {
      {"Command8", "\xE8\x8E\xB7\xE5\x8F\x96\xE6\x8C\x87\xE5\xAE\x9A\xE8\xAE\xB0\xE5\xBD\x95  "},  // 获取指定记录 + two blanks
      {"Command23", "删除指定记录  "},
      {"Command9", "删除全部记录 "},
      {"Command27", "修改机号  "},
      {"Command30", "设置1台显示"},
      {"Command11", "chkTest"},
      {"Command20", "Add"},
      {"Command31", "自动重起"},
  };
  for (const auto& [name, utf8] : captions) EXPECT_EQ(Child<QPushButton>(name)->text().toUtf8(), utf8) << name;
  const QStringList labels{"串口:", "机号:", "扣费间隔：", "卡片费率：", "机器工作模式", "版本:"};
  QStringList shown;
  for (auto* label : window->findChildren<QLabel*>()) shown.append(label->text());
  for (const QString& label : labels) EXPECT_TRUE(shown.contains(label)) << label.toStdString();
}

TEST_F(Window, ShowsTheControlsLogoAtThePicturesOwnSizeAndTheLogPath) {
  auto* logo = Child<QLabel>("CRivo1");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), QSize(control.LogoPicture().width, control.LogoPicture().height));
  ASSERT_FALSE(logo->pixmap().isNull());
  EXPECT_EQ(logo->pixmap().size(), QSize(123, 45));
  EXPECT_EQ(logo->pixmap().toImage().pixelColor(5, 5), QColor(0x40, 0x40, 0x40));
  EXPECT_TRUE(Child<QLabel>("LogPath")->text().contains("/nowhere/rivoReadTest.txt"));
}

TEST_F(Window, StartUpFillsTheCombosAndClicksReachTheLogic) {
  EXPECT_EQ(Child<QComboBox>("Combo1")->count(), 255);
  EXPECT_EQ(Child<QComboBox>("Combo1")->currentText(), "1");
  EXPECT_EQ(Child<QComboBox>("Combo5")->currentText(), "普通计时");
  EXPECT_EQ(Child<QComboBox>("Combo6")->currentText(), "新版");

  QTest::mouseClick(Child<QPushButton>("Command11"), Qt::LeftButton);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "ucXor:CE-- ucSum:D8");

  QTest::mouseClick(Child<QPushButton>("Command5"), Qt::LeftButton);
  ASSERT_EQ(Child<QListWidget>("List2")->count(), 1);
  EXPECT_TRUE(Child<QListWidget>("List2")->item(0)->text().endsWith("|打开串口成功！"));
}

TEST_F(Window, WhileBusyDeviceButtonsAreDisabledButTheRunningLoopsStopIsNot) {
  window->SetCaption("Command31", kAutoRestartRunning);
  window->SetBusy(true);
  EXPECT_FALSE(Child<QPushButton>("Command13")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("Command5")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Command31")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Command11")->isEnabled());
  // A click on a disabled button is dropped.
  QTest::mouseClick(Child<QPushButton>("Command13"), Qt::LeftButton);
  EXPECT_TRUE(control.CallsTo(rivo::DispId::SetInfrared).empty());
  window->SetBusy(false);
  EXPECT_TRUE(Child<QPushButton>("Command13")->isEnabled());
}

TEST_F(Window, ReadOutProgressAndItsStopShowOnlyWhileItRuns) {
  auto* stop = Child<QPushButton>("StopReadout");
  ASSERT_NE(stop, nullptr);
  window->show();
  EXPECT_FALSE(stop->isVisible());
  window->ShowProgress(2, 5);
  EXPECT_TRUE(stop->isVisible());
  window->ShowProgress(0, 0);
  EXPECT_FALSE(stop->isVisible());
}

}  // namespace
}  // namespace tapbench::testing
