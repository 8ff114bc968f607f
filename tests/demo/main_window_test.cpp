// The real window, offscreen: object names, captions byte for byte, the logo at the
// control's own picture size, clicks through real widgets, and busy buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QApplication>
#include <QTest>

#include "demo/core/form_design.h"
#include "demo/ui/main_window.h"
#include "demo/ui/message_box_presenter.h"
#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

// Each test gets a fresh, started MainWindow over a FakeControl, with random fixed at 0.5;
// EnsureApplication comes first because Qt widgets cannot exist without an application object.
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
    // Looks the widget up by object name and type, giving nullptr when no child matches, which the
    // tests assert on before they use it.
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
  // Command3 must not exist, and 41 is the count of every push button whose object name is Command
  // followed by digits, so adding or renaming one such button changes this test.
  EXPECT_EQ(Child<QPushButton>("Command3"), nullptr);
  EXPECT_EQ(window->findChildren<QPushButton*>(QRegularExpression("^Command\\d+$")).size(), 41);
  for (const auto& f : design::kFields) {
    auto* edit = Child<QLineEdit>(f.name);
    ASSERT_NE(edit, nullptr) << f.name;
    EXPECT_EQ(edit->text(), QString::fromUtf8(f.text)) << f.name;
  }
  for (const char* combo : {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6"})
    EXPECT_NE(Child<QComboBox>(combo), nullptr) << combo;
  for (const char* list : {"List1", "List2"}) EXPECT_NE(Child<QListWidget>(list), nullptr) << list;
  ASSERT_NE(Child<QCheckBox>("Check1"), nullptr);
  EXPECT_EQ(Child<QCheckBox>("Check1")->text(), "充值机");
  EXPECT_FALSE(Child<QCheckBox>("Check1")->isChecked());
  EXPECT_EQ(Child<QGroupBox>("Frame2")->title(), "通讯区");
  EXPECT_EQ(Child<QGroupBox>("Frame3")->title(), "共公参数");
  EXPECT_EQ(Child<QGroupBox>("Frame4")->title(), "");
}

TEST_F(Window, CaptionsKeepTheirChineseTextAndTrailingBlanks) {
  // clang-format off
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
  // clang-format on
  for (const auto& [name, utf8] : captions) EXPECT_EQ(Child<QPushButton>(name)->text().toUtf8(), utf8) << name;
  // Only presence is checked, in any QLabel of the window; the texts must match exactly, and some
  // end in an ASCII colon while others end in a full-width one.
  const QStringList labels{"串口:", "机号:", "扣费间隔：", "卡片费率：", "机器工作模式", "版本:"};
  QStringList shown;
  for (auto* label : window->findChildren<QLabel*>()) shown.append(label->text());
  for (const QString& label : labels) EXPECT_TRUE(shown.contains(label)) << label.toStdString();
}

TEST_F(Window, ShowsTheControlsLogoAtThePicturesOwnSizeAndTheLogPath) {
  auto* logo = Child<QLabel>("CRivo1");
  ASSERT_NE(logo, nullptr);
  // FakeControl's picture is 123 by 45, filled with 0x40 in every channel, so the label's size,
  // the pixmap's size and the grey at (5, 5) all come from that one picture.
  EXPECT_EQ(logo->size(), QSize(control.LogoPicture().width, control.LogoPicture().height));
  ASSERT_FALSE(logo->pixmap().isNull());
  EXPECT_EQ(logo->pixmap().size(), QSize(123, 45));
  EXPECT_EQ(logo->pixmap().toImage().pixelColor(5, 5), QColor(0x40, 0x40, 0x40));
  EXPECT_TRUE(Child<QLabel>("LogPath")->text().contains("/nowhere/rivoReadTest.txt"));
}

TEST_F(Window, StartUpFillsTheCombosAndClicksReachTheLogic) {
  // Combo1 holds 255 entries after start-up and shows "1" first.
  EXPECT_EQ(Child<QComboBox>("Combo1")->count(), 255);
  EXPECT_EQ(Child<QComboBox>("Combo1")->currentText(), "1");
  EXPECT_EQ(Child<QComboBox>("Combo5")->currentText(), "普通计时");
  EXPECT_EQ(Child<QComboBox>("Combo6")->currentText(), "新版");

  QTest::mouseClick(Child<QPushButton>("Command11"), Qt::LeftButton);
  ASSERT_EQ(messages.shown.size(), 1u);
  // The text is the message Command11 shows, taken byte for byte.
  EXPECT_EQ(messages.shown[0].text, "ucXor:CE-- ucSum:D8");

  QTest::mouseClick(Child<QPushButton>("Command5"), Qt::LeftButton);
  // Opening the port shows one line in List2, ending in the success text.
  ASSERT_EQ(Child<QListWidget>("List2")->count(), 1);
  EXPECT_TRUE(Child<QListWidget>("List2")->item(0)->text().endsWith("|打开串口成功！"));
}

TEST_F(Window, WhileBusyDeviceButtonsAreDisabledButTheRunningLoopsStopIsNot) {
  // The auto-restart caption decides whether Command31 counts as a running loop's stop, so it is
  // set before SetBusy.
  window->SetCaption("Command31", kAutoRestartRunning);
  window->SetBusy(true);
  EXPECT_FALSE(Child<QPushButton>("Command13")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("Command5")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Command31")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Command11")->isEnabled());
  window->SetBusy(false);
  // Every button by the table's column, for both states of the auto-restart button.
  for (const char* auto_restart : {kAutoRestartIdle, kAutoRestartRunning}) {
    window->SetCaption("Command31", QString::fromUtf8(auto_restart));
    window->SetBusy(true);
    for (const auto& b : design::kButtons) {
      // Usable buttons stay enabled while busy; StopOnly ones stay enabled only while the caption
      // says the loop is running; every other button is disabled. The comparison is of pointers,
      // which holds because auto_restart takes its values from those same two constants.
      const bool usable = b.while_busy == design::WhileBusy::Usable ||
                          (b.while_busy == design::WhileBusy::StopOnly && auto_restart == kAutoRestartRunning);
      EXPECT_EQ(Child<QPushButton>(b.name)->isEnabled(), usable) << b.name << " with " << auto_restart;
    }
    window->SetBusy(false);
    // Leaving the busy state must enable every button again, whatever its column.
    for (const auto& b : design::kButtons) EXPECT_TRUE(Child<QPushButton>(b.name)->isEnabled()) << b.name;
  }
  window->SetBusy(true);
  // A click on a disabled button is dropped.
  QTest::mouseClick(Child<QPushButton>("Command13"), Qt::LeftButton);
  // A disabled QPushButton emits no click, so Command13 sends no SetInfrared call while busy.
  EXPECT_TRUE(control.CallsTo(rivo::DispId::SetInfrared).empty());
  window->SetBusy(false);
  EXPECT_TRUE(Child<QPushButton>("Command13")->isEnabled());
}

TEST_F(Window, FocusStaysOnThePressedButtonAfterADeviceCall) {
  // Focus is only tracked in a shown, active window, so the test waits for activation before it
  // checks focusWidget.
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (const char* name : {"Command13", "Command8", "Command27"}) {
    auto* button = Child<QPushButton>(name);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button) << name;
    // Space on a focused QPushButton clicks it. In Qt, disabling a focused widget moves its focus
    // on, so focus must come back to the button, and no line edit may be left with its text
    // selected.
    QTest::keyClick(button, Qt::Key_Space);  // the button is disabled during the call
    EXPECT_EQ(QApplication::focusWidget(), button)
        << name << ": focus went to " << qPrintable(QApplication::focusWidget()->objectName());
    for (auto* edit : window->findChildren<QLineEdit*>())
      EXPECT_FALSE(edit->hasSelectedText()) << qPrintable(edit->objectName());
  }
  // Of the three buttons, only Command27 issues RenMachineNum, and it must do so exactly once.
  EXPECT_EQ(control.CallsTo(rivo::DispId::RenMachineNum).size(), 1u);
}

// While a call runs, the pressed button keeps the focus (a keystroke changes no
// field) and the form stays scrolled where it was, the long read-out included.
TEST_F(Window, DuringACallTheFocusAndTheScrollPositionStay) {
  // 768 less 80 is the height the screen leaves to the window once the task bar is taken off.
  window->resize(1366, 768 - 80);
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Two entries in List1 are given before the buttons are pressed.
  window->SetItems("List1", {"100", "200"});
  auto* area = window->findChild<QScrollArea*>("FormArea");
  for (const char* name : {"Command18", "Command19", "Command26", "Command28", "Command8"}) {
    auto* button = Child<QPushButton>(name);
    area->ensureWidgetVisible(button);
    QCoreApplication::processEvents();
    const int scrolled = area->verticalScrollBar()->value();
    int calls = 0;
    // respond runs inside the device call, so each check in it sees the window mid-call;
    // processEvents first lets any pending focus or scroll change happen, so the check can catch
    // it.
    control.respond = [&](rivo::DispId id, std::vector<rivo::Variant>& args) {
      ++calls;
      // Gives GetRecordCount a result of 2 in its third argument, changed by reference as the real
      // control would change it.
      if (id == rivo::DispId::GetRecordCount) args[2] = 2.0;
      QCoreApplication::processEvents();
      EXPECT_EQ(QApplication::focusWidget(), button)
          << name << ": focus went to " << qPrintable(QApplication::focusWidget()->objectName());
      for (auto* edit : window->findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->hasSelectedText()) << name << ": " << qPrintable(edit->objectName());
      EXPECT_EQ(area->verticalScrollBar()->value(), scrolled) << name;
      // Command13 being disabled shows that the window is busy while the call runs.
      EXPECT_FALSE(Child<QPushButton>("Command13")->isEnabled()) << name;
      return Returns(0);
    };
    button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    // A button that reached no device call would leave every check inside respond untried, so at
    // least one call is required.
    EXPECT_GT(calls, 0) << name;
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled) << name;
  }
  // The pressed button's own click during its call is refused.
  control.calls.clear();
  auto* infrared = Child<QPushButton>("Command13");
  control.respond = [&](rivo::DispId, std::vector<rivo::Variant>&) {
    // The nested key press lands on Command13 while its own call is running; because the button is
    // disabled, only the outer press is recorded.
    QTest::keyClick(infrared, Qt::Key_Space);
    return Returns(0);
  };
  infrared->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(infrared, Qt::Key_Space);
  EXPECT_EQ(control.calls.size(), 1u);
}

TEST_F(Window, FocusStaysWhereTheOperatorPutItDuringTheCall) {
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* position = Child<QLineEdit>("Text5");
  control.respond = [&](rivo::DispId, std::vector<rivo::Variant>&) {
    // The operator moves focus to Text5 during the call, and the window must leave it there rather
    // than return it to the button.
    position->setFocus(Qt::MouseFocusReason);
    return Returns(0);
  };
  auto* button = Child<QPushButton>("Command13");
  button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(QApplication::focusWidget(), position);
}

TEST_F(Window, FitsA1366By768ScreenAndKeepsItsLayoutWhereThereIsRoom) {
  // The smallest the window can be, title bar and task bar included, fits the screen.
  const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
  EXPECT_LE(smallest.width(), 1366);
  EXPECT_LE(smallest.height(), 768 - 80) << "minimum height " << smallest.height();

  // On that screen every control can still be reached by scrolling.
  window->resize(1366, 768 - 80);
  window->show();
  auto* area = window->findChild<QScrollArea*>("FormArea");
  ASSERT_NE(area, nullptr);
  auto* bottom = Child<QPushButton>("Command26");
  area->ensureWidgetVisible(bottom);
  QCoreApplication::processEvents();
  // The button's bottom-right corner, mapped into the viewport's coordinates, must lie inside the
  // viewport, so all of Command26 can be scrolled into view.
  EXPECT_TRUE(area->viewport()->rect().contains(bottom->mapTo(area->viewport(), bottom->rect().bottomRight())));

  // With room enough, the form is laid out as designed: no scroll bars, and the
  // form takes the whole window at least at its designed size.
  const QSize designed = area->widget()->sizeHint();
  // 200 pixels spare each way is room enough that neither scroll bar should appear.
  window->resize(designed + QSize(200, 200));
  QCoreApplication::processEvents();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  // The form's widget must fill the viewport exactly, and at no less than its designed size.
  EXPECT_EQ(area->widget()->size(), area->viewport()->size());
  EXPECT_GE(area->widget()->width(), designed.width());
  EXPECT_GE(area->widget()->height(), designed.height());
}

TEST_F(Window, ALongReasonHasTheStatusBarsWidthHoweverLongTheLogPath) {
  FormEnvironment env;
  env.control = &control;
  env.messages = &messages;
  env.settings = &settings;
  env.reader = &reader;
  env.log_path =
      "/home/operator-with-a-long-name/Documents/Wasserzähler Auslesungen Gebäude Nord/Treppenhaus B/"
      "zweites Obergeschoss/rivoReadTest.txt";
  MainWindow long_path(env);
  long_path.Start();
  long_path.resize(1366, 768 - 80);
  long_path.show();
  const QString reason =
      "GetOneRecord 返回 -1：no complete reply from machine 1 on port 1 within 2 s; 3 of 24 bytes came, "
      "the line may be noisy or the machine busy";
  long_path.ShowStatus(reason);
  QCoreApplication::processEvents();
  QStatusBar* bar = long_path.statusBar();
  int taken = 0;
  // The widths of the visible widgets placed directly in the status bar are summed; what is left
  // must hold the whole reason in the bar's font.
  for (auto* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isVisible()) taken += w->width();
  }
  EXPECT_GE(bar->width() - taken, bar->fontMetrics().horizontalAdvance(reason)) << "taken " << taken;
  // The path is still there, under the results, and whole in its tooltip.
  auto* path = long_path.findChild<QLabel*>("LogPath");
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->text().contains(env.log_path));
  EXPECT_EQ(path->toolTip(), env.log_path);
  // The long path must not make the window's minimum width any larger than that of the window with
  // the short path.
  EXPECT_LE(long_path.minimumSizeHint().width(), window->minimumSizeHint().width());
}

TEST_F(Window, OpensWithRoomForItsTitleBarOnTheScreen) {
  // Not shown yet, so its decorations are unknown: the opening size leaves room for them.
  const QRect room = window->screen()->availableGeometry();
  // Before the window is first shown, its frame is the same size as the window itself, which
  // proves the decorations are not yet known.
  ASSERT_EQ(window->frameGeometry().size(), window->size());
  // 40 pixels are kept for a title bar and 6 for each frame edge, on top of the opening size.
  EXPECT_LE(window->height() + 40 + 2 * 6, room.height()) << "opening height " << window->height();
  EXPECT_LE(window->width() + 2 * 6, room.width()) << "opening width " << window->width();
  // The status bar lies inside the window, so on the screen.
  EXPECT_LE(window->statusBar()->geometry().bottom(), window->height());
}

TEST_F(Window, ReadOutProgressAndItsStopShowOnlyWhileItRuns) {
  auto* stop = Child<QPushButton>("StopReadout");
  ASSERT_NE(stop, nullptr);
  window->show();
  EXPECT_FALSE(stop->isVisible());
  // The stop button appears while progress (here 2 of 5) is shown, and (0, 0) hides both again;
  // isVisible is only meaningful because the window is shown.
  window->ShowProgress(2, 5);
  EXPECT_TRUE(stop->isVisible());
  window->ShowProgress(0, 0);
  EXPECT_FALSE(stop->isVisible());
}

// The question before an irreversible button: Enter (the default button) and Esc
// cancel; only "确定" confirms.
TEST(ConfirmationBox, DefaultsToCancel) {
  EnsureApplication();
  struct Case {
    const char* action;  // what the operator does in the box
    bool confirmed;
  };
  const Case cases[] = {{"enter", false}, {"escape", false}, {"确定", true}, {"取消", false}};
  for (const auto& c : cases) {
    MessageBoxPresenter presenter;
    QString default_button;
    QTimer poll;
    poll.setInterval(10);
    // Confirm blocks in the modal box's own event loop, so a 10 ms timer watches for the box and
    // acts on it once; stopping the timer first keeps a second tick from acting again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll.stop();
      // The default button is recorded in every case, and must be "取消", which is why Enter
      // cancels.
      default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
      const QString action = QString::fromUtf8(c.action);
      if (action == "enter") {
        QTest::keyClick(box, Qt::Key_Return);
      } else if (action == "escape") {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        // A named action clicks the button whose text matches it exactly.
        for (QAbstractButton* b : box->buttons()) {
          if (b->text() == action) b->click();
        }
      }
    });
    poll.start();
    EXPECT_EQ(presenter.Confirm("Tapbench", "“还原出厂设置”…确定要对 1 号机（串口 1）执行吗？"), c.confirmed)
        << c.action;
    EXPECT_EQ(default_button, "取消") << c.action;
  }
}

}  // namespace
}  // namespace tapbench::testing
