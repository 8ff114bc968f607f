// Start-up defaults, the remembered port and card list, opening and closing the port,
// shutdown, and a control that could not be created.
#include <QFile>
#include <QSettings>

#include "control/cards/reader_binding.h"
#include "demo/core/card_number_list.h"
#include "demo/core/settings_store.h"
#include "tests/demo/form_fixture.h"

namespace tapbench::testing {
namespace {

using rivo::DispId;
using rivo::Variant;

// Each case is checked both ways. Encoding reverses the list and puts a bar before and after every
// entry, so {"A","B","C"} gives "|C|B|A|", and decoding that string gives back the original order.
// Duplicates and entries like "-2" pass through unchanged, and an empty list encodes to a single
// bar.
TEST(CardNumberEncoding, StoresLastEntryFirstBehindALeadingBarAndReadsBackInTheOrderLeft) {
  struct Case {
    QStringList entries;
    QString stored;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, "|C|B|A|"},
      {{}, "|"},
      {{"439041101"}, "|439041101|"},
      {{"-2", "7", "7"}, "|7|7|-2|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    EXPECT_EQ(EncodeCardNumbers(c.entries), c.stored);
    EXPECT_EQ(DecodeCardNumbers(c.stored), c.entries);
  }
  // A string with no bar at all still decodes to an empty list, not to one empty entry.
  EXPECT_TRUE(DecodeCardNumbers("").isEmpty());
}

TEST(QtSettings, KeepsBothValuesUnderStartcomForTheTapbenchApplication) {
  TestHome();
  QtSettingsStore store;
  // The settings file must lie under the private test home. Removing it gives a first-start state,
  // in which Read returns the default it is given.
  EXPECT_TRUE(QtSettingsStore::FileName().startsWith(TestHome())) << QtSettingsStore::FileName().toStdString();
  QFile::remove(QtSettingsStore::FileName());
  EXPECT_EQ(store.Read("comPort", "1"), "1");
  store.Write("comPort", "3");
  store.Write("CardNo", "|C|B|A|");
  QSettings raw("Tapbench", "Tapbench");
  EXPECT_EQ(raw.value("Startcom/comPort").toString(), "3");
  EXPECT_EQ(raw.value("Startcom/CardNo").toString(), "|C|B|A|");
  EXPECT_EQ(QtSettingsStore().Read("CardNo", ""), "|C|B|A|");
}

TEST(ReaderLibraryName, IsTheOneTheControlsCardMethodsBind) {
  // The value is copied into restore before any setenv, because setenv may overwrite the string
  // that getenv returned.
  const char* saved = std::getenv("RIVO_READER_LIB");
  const std::string restore = saved ? saved : "";
  for (const char* value : {"", "/opt/reader/libOther.so"}) {
    setenv("RIVO_READER_LIB", value, 1);
    EXPECT_EQ(ReaderLibrary().LibraryName(), rivo::cards::ReaderLibraryName()) << value;
  }
  unsetenv("RIVO_READER_LIB");
  EXPECT_EQ(ReaderLibrary().LibraryName(), rivo::cards::ReaderLibraryName());
  EXPECT_EQ(ReaderLibrary("/x/libY.so").LibraryName(), "/x/libY.so");
  // The old value is put back only if there was one; otherwise the variable stays unset.
  if (saved) setenv("RIVO_READER_LIB", restore.c_str(), 1);
}

class StartUp : public FormFixture {};

TEST_F(StartUp, FirstStartShowsPortOneAnEmptyCardListAndTheDesignedChoices) {
  // Clearing the fake settings gives a first start. Combo1 lists ports "1" through "255" and shows
  // "1", and List1 is empty.
  settings.values.clear();
  Start(&control);
  EXPECT_EQ(form.Items("Combo1").size(), 255);
  EXPECT_EQ(form.Items("Combo1").front(), "1");
  EXPECT_EQ(form.Items("Combo1").back(), "255");
  EXPECT_EQ(form.Text("Combo1"), "1");
  EXPECT_TRUE(form.Items("List1").isEmpty());
  EXPECT_EQ(form.Text("Combo2"), "黑名单");
  EXPECT_EQ(form.Text("Combo3"), "时间");
  EXPECT_EQ(form.Text("Combo4"), "先暂停");
  EXPECT_EQ(form.Items("Combo5"), QStringList({"普通计时", "普通计量", "限额计时", "限额计量", "无卡消费"}));
  EXPECT_EQ(form.Text("Combo5"), "普通计时");
  EXPECT_EQ(form.Items("Combo6"), QStringList({"新版", "老版"}));
  EXPECT_EQ(form.Text("Combo6"), "新版");
  EXPECT_EQ(form.Text("Text2"), "0000000000");
  EXPECT_EQ(form.Text("Text7"), "10");
  // Start-up sets the reply limit to 2 seconds and opens no port.
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].id, DispId::Delaytime);
  EXPECT_EQ(control.calls[0].args, std::vector<Variant>{int32_t{2}});
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(StartUp, RemembersThePortOfTheLastSuccessfulOpenAndFallsBackToOneForOddValues) {
  // In-range stored ports show as stored. "0", "256", "COM3" and the empty string all fall back to
  // "1".
  const std::pair<QString, QString> cases[] = {{"3", "3"},   {"255", "255"}, {"0", "1"},
                                               {"256", "1"}, {"COM3", "1"},  {"", "1"}};
  for (const auto& [stored, shown] : cases) {
    settings.values["comPort"] = stored;
    Start(&control);
    EXPECT_EQ(form.Text("Combo1"), shown) << stored.toStdString();
  }
}

TEST_F(StartUp, CardListSurvivesARestartInTheOrderTheOperatorLeftIt) {
  const QStringList lists[] = {{"A", "B", "C"}, {}, {"100"}};
  for (const auto& list : lists) {
    form.SetItems("List1", list);
    // Unload writes List1 into "CardNo" through EncodeCardNumbers. The "stale" entry set
    // afterwards must be replaced, not added to, by the next Start.
    logic->Unload();
    EXPECT_EQ(settings.values["CardNo"], EncodeCardNumbers(list));
    form.SetItems("List1", {"stale"});
    Start(&control);
    EXPECT_EQ(form.Items("List1"), list);
  }
}

TEST_F(StartUp, ShutdownClosesEveryPortFromOneTo255) {
  // Unload sends one CloseComm per port, from 1 to 255 in ascending order, each with the port as a
  // 16-bit integer.
  logic->Unload();
  const auto closes = control.CallsTo(DispId::CloseComm);
  ASSERT_EQ(closes.size(), 255u);
  for (int16_t n = 1; n <= 255; ++n) EXPECT_EQ(closes[static_cast<std::size_t>(n - 1)].args, std::vector<Variant>{n});
}

TEST_F(StartUp, OpeningThePortRemembersItAndAddsTheSuccessLine) {
  settings.values.clear();
  form.SetText("Combo1", "7");
  // Command5 opens the port shown in Combo1 at 9600 baud. On success the port is saved as
  // "comPort", one log line is added, and OpenPortNumber reports it.
  logic->Click("Command5");
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].id, DispId::OpenComm);
  EXPECT_EQ(control.calls[0].args, (std::vector<Variant>{int16_t{7}, int32_t{9600}}));
  EXPECT_EQ(settings.values.value("comPort"), "7");
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_EQ(Lines()[0], "2026/12/8 0:01:42|打开串口成功！");
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(logic->OpenPortNumber(), 7);
}

TEST_F(StartUp, AFailedOpenSaysSoAndLeavesTheOpenPortWorkingAndShown) {
  settings.values["comPort"] = "3";
  // The fake control answers every call with 2, a non-zero result, so the open fails.
  control.respond = [](DispId, std::vector<Variant>&) { return Returns(2); };
  form.SetText("Combo1", "9");
  logic->Click("Command5");
  ASSERT_EQ(control.calls.size(), 1u);
  EXPECT_EQ(control.calls[0].args, (std::vector<Variant>{int16_t{9}, int32_t{9600}}));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "打开串口失败！");
  EXPECT_EQ(messages.shown[0].title, "Tapbench");
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(Lines().isEmpty());
  // The saved port stays "3": only a successful open writes it.
  EXPECT_EQ(settings.values["comPort"], "3");
  // Port 3, opened before, is still the one the box shows and the next calls use.
  EXPECT_EQ(form.Text("Combo1"), "3");
  EXPECT_EQ(logic->OpenPortNumber(), 3);
  control.respond = nullptr;
  // Command13 and Command6 still act on port 3, the one that was open before the failed attempt.
  logic->Click("Command13");
  EXPECT_EQ(control.calls.back().args[0], Variant{int16_t{3}});
  logic->Click("Command6");
  EXPECT_EQ(control.calls.back().args, std::vector<Variant>{int16_t{3}});

  // A later successful open moves everything to the new port.
  form.SetText("Combo1", "9");
  // With respond cleared, the open succeeds, so Combo1 and the calls that follow move to port 9.
  logic->Click("Command5");
  EXPECT_EQ(form.Text("Combo1"), "9");
  logic->Click("Command13");
  EXPECT_EQ(control.calls.back().args[0], Variant{int16_t{9}});
}

TEST_F(StartUp, WithoutAControlEveryDeviceButtonSaysSoAndNothingStops) {
  messages.shown.clear();
  // Start(nullptr) stands for a control that could not be created. Start-up shows one critical
  // message naming "VOLSTEN.CRivo", and each listed device button then shows its own message
  // instead of calling.
  Start(nullptr);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(messages.shown[0].text.contains("VOLSTEN.CRivo"));
  for (const char* button : {"Command5", "Command13", "Command28", "Command17"}) {
    messages.shown.clear();
    logic->Click(button);
    ASSERT_EQ(messages.shown.size(), 1u) << button;
    EXPECT_TRUE(messages.shown[0].text.contains("未能创建")) << button;
  }
  logic->Unload();  // no control: only the card list is written
  // Even the empty card list is written, as "|".
  EXPECT_EQ(settings.values["CardNo"], "|");
}

TEST_F(StartUp, ADispatchErrorIsShownWithTheMemberNameAndEndsTheHandler) {
  // Every call fails with TypeMismatch. Command7's handler shows one critical box naming
  // GetRecordCount and the error text, and adds no log line.
  control.respond = [](DispId, std::vector<Variant>&) {
    rivo::InvokeResult r;
    r.error = rivo::DispatchError::TypeMismatch;
    r.message = "type mismatch";
    return r;
  };
  logic->Click("Command7");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(messages.shown[0].text.contains("GetRecordCount"));
  EXPECT_TRUE(messages.shown[0].text.contains("type mismatch"));
  EXPECT_TRUE(Lines().isEmpty());
}

}  // namespace
}  // namespace tapbench::testing
