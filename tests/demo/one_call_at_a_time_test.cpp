// Clicks that arrive while the control runs a call (it lets the window's events run
// while it waits): a second device operation is refused, the auto-restart stop and
// the read-out stop always work, and closing the window stops the loops cleanly.
#include "demo/core/basic_random.h"
#include "demo/core/form_design.h"
#include "tests/demo/form_fixture.h"
#include "tests/support/virtual_clock.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;
using Args = std::vector<Variant>;

class OneCallAtATime : public FormFixture {};

TEST_F(OneCallAtATime, ASecondDeviceOperationDuringACallIsRefusedAndTheFirstKeepsItsState) {
  bool busy_inside = false;
  control.respond = [&](DispId id, Args& args) {
    if (id == DispId::GetRecordCount) {
      busy_inside = form.Busy();
      for (const char* other : {"Command13", "Command28", "Command5", "Command20", "Command31"}) logic->Click(other);
      args[2] = 4.0;
    }
    return Returns(0);
  };
  logic->Click("Command7");
  ASSERT_EQ(control.calls.size(), 1u);  // none of the nested clicks reached the control
  EXPECT_TRUE(busy_inside);
  EXPECT_FALSE(form.Busy());
  EXPECT_EQ(Lines(), QStringList{"2026/12/8 0:01:42|获取记录总数为：4"});
  EXPECT_TRUE(form.statuses.join("\n").contains("正在执行“获取记录总数”")) << form.statuses.join("\n").toStdString();
  EXPECT_EQ(form.Caption("Command31"), "自动重起");  // the loop did not start
  EXPECT_TRUE(form.Items("List1").isEmpty());
  EXPECT_TRUE(messages.shown.empty());

  // Once the call is over, the same button works.
  logic->Click("Command13");
  EXPECT_EQ(control.calls.back().id, DispId::SetInfrared);
}

TEST_F(OneCallAtATime, LocalButtonsStillWorkDuringACall) {
  control.respond = [&](DispId, Args&) {
    logic->Click("Command11");
    return Returns(0);
  };
  logic->Click("Command34");
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text, "ucXor:CE-- ucSum:D8");
  EXPECT_EQ(messages.shown[1].text, "记录标志复位成功");  // the outer button's box, after the inner one
}

TEST_F(OneCallAtATime, DuringACallEveryButtonIsRefusedOrRunsAsTheButtonTableSays) {
  for (const auto& b : design::kButtons) {
    if (QString(b.name) == "Command7") continue;  // the call that is running
    control.calls.clear();
    messages.shown.clear();
    form.statuses.clear();
    form.SetItems("List2", {"earlier"});
    control.respond = [&](DispId id, Args& args) {
      if (id == DispId::GetRecordCount && control.calls.size() == 1) {
        form.statuses.clear();
        logic->Click(b.name);
        args[2] = 0.0;
      }
      return Returns(0);
    };
    logic->Click("Command7");
    const bool refused = form.statuses.join("\n").contains("请等它结束后再按");
    // With the auto-restart idle, its click would start a loop: refused like a device button.
    EXPECT_EQ(refused, b.while_busy != design::WhileBusy::Usable) << b.name;
    if (refused) {
      EXPECT_EQ(control.calls.size(), 1u) << b.name;
      EXPECT_TRUE(messages.shown.empty()) << b.name;
    } else {
      // chkTest shows its sample; the result list's clear empties it.
      EXPECT_TRUE(!messages.shown.empty() || !Lines().contains("earlier")) << b.name;
    }
  }
}

class AutoRestart : public FormFixture {
 protected:
  // The restart calls' times on the virtual clock; `stop_after` restarts the stop is clicked.
  std::vector<double> Run(int stop_after) {
    control.respond = [this, stop_after](DispId id, Args&) {
      if (id == DispId::reStart && static_cast<int>(control.CallsTo(DispId::reStart).size()) == stop_after) {
        EXPECT_EQ(form.Caption("Command31"), "停止自动重起");
        EXPECT_FALSE(form.IsEnabled("Text7"));
        logic->Click("Command31");  // inside the restart call: always works
      }
      return Returns(0);
    };
    logic->Click("Command31");
    std::vector<double> times;
    for (const auto& c : control.CallsTo(DispId::reStart)) times.push_back(c.at);
    return times;
  }
  rivo::testkit::VirtualTime time;
};

TEST_F(AutoRestart, PausesLastTenSecondsPlusTheRandomShareOfText7) {
  const std::vector<double> draws{0.0, 0.5, 0.999};
  std::size_t next = 0;
  random = [&] { return draws[next++ % draws.size()]; };
  form.SetText("Text7", "10");
  const auto times = Run(4);
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    const double pause = draws[i] * 10 + 10;
    const double gap = times[i + 1] - times[i];
    EXPECT_GE(gap, pause) << i;
    EXPECT_LT(gap, pause + 0.06) << i;  // the wait checks in steps of 0.05 s
  }
  EXPECT_EQ(form.Caption("Command31"), "自动重起");
  EXPECT_TRUE(form.IsEnabled("Text7"));
  EXPECT_EQ(Lines().size(), 4);
  for (const QString& line : Lines()) EXPECT_EQ(line, "2026/12/8 0:01:42设备重起");
  EXPECT_GT(time.pumps, 0);  // the window's events ran during the pauses
}

TEST_F(AutoRestart, TheUnseededSequenceStaysWithinTenToTwentySeconds) {
  BasicRandom generator;  // the program's own, never seeded
  random = [&] { return generator.Next(); };
  const auto times = Run(6);
  ASSERT_EQ(times.size(), 6u);
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    EXPECT_GE(times[i + 1] - times[i], 10.0);
    EXPECT_LT(times[i + 1] - times[i], 20.06);
  }
  // The first pause of every run is the same: 0.7055475 of Text7, plus 10 seconds.
  EXPECT_NEAR(times[1] - times[0], 17.055, 0.06);
}

TEST_F(AutoRestart, AStopClickDuringThePauseEndsItOnTheNextPass) {
  form.SetText("Text7", "10");
  int sleeps = 0;
  time.clock.on_sleep = [&](double) {
    if (++sleeps == 40) logic->Click("Command31");  // 2 s into the first pause
  };
  logic->Click("Command31");
  const auto restarts = control.CallsTo(DispId::reStart);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_NEAR(time.clock.Now() - restarts[0].at, 2.0, 0.06);
  EXPECT_EQ(form.Caption("Command31"), "自动重起");
  EXPECT_FALSE(logic->Running());
}

TEST_F(AutoRestart, ADoubleClickStartsAndStopsOneLoopAndNeverRestartsIt) {
  // The second click of a double click runs at the first chance the window's events
  // get. Any restart after the first also clicks stop, so a wrongly started second
  // loop ends and shows up as an extra restart instead of hanging the test.
  int pumps = 0;
  rivo::host::SetMessagePump([&] {
    if (++pumps == 1) logic->Click("Command31");
  });
  control.respond = [this](DispId id, Args&) {
    if (id == DispId::reStart && control.CallsTo(DispId::reStart).size() > 1) logic->Click("Command31");
    return Returns(0);
  };
  logic->Click("Command31");
  EXPECT_EQ(control.CallsTo(DispId::reStart).size(), 1u);
  EXPECT_EQ(form.Caption("Command31"), "自动重起");
  EXPECT_TRUE(form.IsEnabled("Text7"));
  EXPECT_FALSE(logic->Running());
}

TEST_F(AutoRestart, TheStatusCountsThePauseDownAndSaysWhenTheLoopHasStopped) {
  random = [] { return 0.0; };  // pauses of 10 s
  const auto times = Run(2);
  ASSERT_EQ(times.size(), 2u);
  // One text per whole second left, from the pause's length down to 1, then hidden;
  // the status bar's own messages are left alone meanwhile.
  QStringList expected;
  for (int left = 10; left >= 1; --left) expected.append(QString("自动重起：%1 秒后再次重起").arg(left));
  expected.append("");
  EXPECT_EQ(form.countdowns.mid(0, expected.size()), expected);
  EXPECT_EQ(form.countdowns.back(), "");
  for (const QString& s : form.statuses) EXPECT_FALSE(s.contains("秒后再次重起")) << s.toStdString();
  EXPECT_EQ(form.statuses.back(), "自动重起已停止");
}

TEST_F(AutoRestart, AReadOutsSummaryInThePauseStaysWhenTheLoopIsStopped) {
  control.respond = [](DispId id, Args& args) {
    if (id == DispId::GetRecordCount) args[2] = 2.0;
    if (id == DispId::GetOneRecord) args[3] = std::string("1|2011-12-19 08:05:03|00123456|12.34|1");
    return Returns(0);
  };
  int sleeps = 0;
  time.clock.on_sleep = [&](double) {
    ++sleeps;
    if (sleeps == 10) logic->Click("Command28");
    if (sleeps == 20) logic->Click("Command31");
  };
  logic->Click("Command31");
  ASSERT_EQ(control.CallsTo(DispId::GetOneRecord).size(), 2u);
  EXPECT_EQ(form.statuses.back(), "获取所有记录完成：读到 2 条，共 2 条；自动重起已停止");

  // A later restart is an operation of its own: its stop stands alone.
  form.statuses.clear();
  sleeps = 100;
  time.clock.on_sleep = [&](double) {
    if (++sleeps == 120) logic->Click("Command31");
  };
  logic->Click("Command31");
  EXPECT_EQ(form.statuses.back(), "自动重起已停止");
}

TEST_F(AutoRestart, AStopDuringTheRestartCallAnnouncesNoFurtherRestart) {
  // A double click's second click lands while the first restart is being sent.
  control.respond = [this](DispId id, Args&) {
    if (id == DispId::reStart) logic->Click("Command31");
    return Returns(0);
  };
  logic->Click("Command31");
  EXPECT_EQ(control.CallsTo(DispId::reStart).size(), 1u);
  for (const QString& s : form.countdowns) EXPECT_TRUE(s.isEmpty()) << s.toStdString();
  EXPECT_EQ(form.statuses.back(), "自动重起已停止");
}

TEST_F(AutoRestart, EveryOperationWorksDuringThePause) {
  int sleeps = 0;
  time.clock.on_sleep = [&](double) {
    ++sleeps;
    if (sleeps == 10) {
      EXPECT_FALSE(form.Busy());
      logic->Click("Command13");
    }
    if (sleeps == 20) logic->Click("Command31");
  };
  logic->Click("Command31");
  ASSERT_EQ(control.calls.size(), 2u);
  EXPECT_EQ(control.calls[0].id, DispId::reStart);
  EXPECT_EQ(control.calls[1].id, DispId::SetInfrared);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "打开红外成功");
}

TEST_F(AutoRestart, ADateChangeEndsThePauseAndRenewsTheStartDate) {
  const double start = time.clock.Now();
  const QDateTime before = now;
  bool stopped = false;
  time.clock.on_sleep = [&](double at) {
    // Midnight comes 5 s into the first pause; the second pause runs its full length.
    now = at - start >= 5.0 ? before.addDays(1) : before;
    if (control.CallsTo(DispId::reStart).size() == 3 && !stopped) {
      stopped = true;
      logic->Click("Command31");
    }
  };
  random = [] { return 0.0; };
  logic->Click("Command31");
  const auto restarts = control.CallsTo(DispId::reStart);
  ASSERT_EQ(restarts.size(), 3u);
  EXPECT_NEAR(restarts[1].at - restarts[0].at, 5.0, 0.06);
  EXPECT_NEAR(restarts[2].at - restarts[1].at, 10.0, 0.06);
}

TEST_F(AutoRestart, ClosingTheWindowDuringTheLoopStopsItAndShutsDownAfterwards) {
  int sleeps = 0;
  bool close_now = true;
  time.clock.on_sleep = [&](double) {
    if (++sleeps == 5) close_now = logic->RequestClose();
  };
  logic->Click("Command31");
  EXPECT_FALSE(close_now);  // asked while the loop ran: refused for the moment
  EXPECT_TRUE(logic->ClosePending());
  EXPECT_FALSE(logic->Running());
  EXPECT_EQ(control.CallsTo(DispId::reStart).size(), 1u);
  EXPECT_EQ(form.Caption("Command31"), "自动重起");
  // Nothing new starts while the close is pending; then the shutdown runs.
  logic->Click("Command13");
  EXPECT_TRUE(control.CallsTo(DispId::SetInfrared).empty());
  EXPECT_TRUE(logic->RequestClose());
  logic->Unload();
  EXPECT_EQ(control.CallsTo(DispId::CloseComm).size(), 255u);
  EXPECT_EQ(settings.values["CardNo"], "|");
}

TEST_F(AutoRestart, ClosingTheWindowDuringAReadOutStopsItBetweenRecords) {
  control.respond = [&](DispId id, Args& args) {
    if (id == DispId::GetRecordCount) {
      args[2] = 10.0;
    } else {
      args[3] = std::string("r") + std::to_string(std::get<int32_t>(args[2]));
      if (std::get<int32_t>(args[2]) == 3) {
        EXPECT_FALSE(logic->RequestClose());
      }
    }
    return Returns(0);
  };
  logic->Click("Command28");
  EXPECT_EQ(Lines(), QStringList({"r1", "r2", "r3"}));
  EXPECT_TRUE(logic->ClosePending());
  EXPECT_TRUE(logic->RequestClose());
}

}  // namespace
}  // namespace tapbench::testing
