// A started form over a fake control: the calendar stands at Tuesday 2026-12-08
// 00:01:42, port 3 has been opened, and the start-up's own calls are forgotten.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

#include "demo/core/form_logic.h"
#include "tests/demo/fake_control.h"
#include "tests/demo/memory_form.h"
#include "tests/demo/test_environment.h"

namespace tapbench::testing {

class FakeReader final : public CardReader {
 public:
  int32_t GetGuid(uint32_t& serial) override {
    ++calls;
    if (result == 0) serial = card;
    return result;
  }
  std::string Problem() const override { return result != 0 ? problem : std::string(); }
  int32_t result = 0;
  std::string problem;  // the library's text for a failure
  uint32_t card = 0;
  int calls = 0;
};

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHome();
    log_path = log_dir.filePath("rivoReadTest.txt");
    Start(&control);
    OpenPort("3");
  }

  // (Re)creates the form over `with` (nullptr: the control could not be created) and loads it.
  void Start(rivo::DispatchObject* with) {
    FormEnvironment env;
    env.control = with;
    env.form = &form;
    env.messages = &messages;
    env.settings = &settings;
    env.reader = &reader;
    env.now = [this] { return now; };
    env.random = [this] { return random ? random() : 0.5; };
    env.log_path = log_path;
    logic = std::make_unique<FormLogic>(env);
    logic->Load();
  }

  void OpenPort(const QString& port) {
    form.SetText("Combo1", port);
    logic->Click("Command5");
    control.calls.clear();
    messages.shown.clear();
    form.SetItems("List2", {});
  }

  QStringList Lines() const { return form.Items("List2"); }

  QDateTime now{QDate(2026, 12, 8), QTime(0, 1, 42)};
  std::function<double()> random;
  QTemporaryDir log_dir;
  QString log_path;
  MemoryForm form;
  RecordingPresenter messages;
  MemorySettings settings;
  FakeReader reader;
  FakeControl control;
  std::unique_ptr<FormLogic> logic;
};

}  // namespace tapbench::testing
