// Tapbench: hosts one VOLSTEN.CRivo control on its form and drives it button by button.
//
//   tapbench                      the operator program
//   tapbench --screenshot FILE    opens the port, lists machine 1's parameters, saves
//                                 the window as a PNG and quits (for the documentation)
#include <QApplication>
#include <QCommandLineParser>
#include <QMap>
#include <QTimer>
#include <cstdio>

#include "control/dispatch/dispatch.h"
#include "control/host/host_seams.h"
#include "demo/core/basic_random.h"
#include "demo/core/card_reader.h"
#include "demo/core/settings_store.h"
#include "demo/ui/main_window.h"
#include "demo/ui/message_box_presenter.h"

namespace {

// An unattended run leaves the operator's remembered port and card list alone.
class ScratchSettings final : public tapbench::SettingsStore {
 public:
  QString Read(const QString& key, const QString& fallback) const override { return values_.value(key, fallback); }
  void Write(const QString& key, const QString& value) override { values_[key] = value; }

 private:
  QMap<QString, QString> values_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tapbench");
  QApplication::setApplicationName("Tapbench");

  QCommandLineParser parser;
  parser.setApplicationDescription("Tapbench, the operator program of the water controllers");
  parser.addHelpOption();
  QCommandLineOption screenshot("screenshot", "Open the port, list the parameters, save the window to FILE and quit.",
                                "FILE");
  parser.addOption(screenshot);
  parser.process(app);
  const QString shot = parser.value(screenshot);

  tapbench::MessageBoxPresenter boxes;
  tapbench::StderrPresenter unattended;
  tapbench::MessagePresenter& messages = shot.isEmpty() ? static_cast<tapbench::MessagePresenter&>(boxes) : unattended;

  // While the control waits for a machine, the window keeps running; the card methods'
  // run-time errors come up as critical boxes.
  rivo::host::SetMessagePump([] { QCoreApplication::processEvents(); });
  rivo::host::SetCriticalMessage([&messages](const std::string& text) {
    messages.Show(tapbench::kTitle, QString::fromStdString(text), tapbench::MessageIcon::Critical);
  });

  std::string create_error;
  std::unique_ptr<rivo::DispatchObject> control = rivo::CreateObject(rivo::kClassName, &create_error);
  if (!control) std::fprintf(stderr, "tapbench: VOLSTEN.CRivo: %s\n", create_error.c_str());

  tapbench::QtSettingsStore user_settings;
  ScratchSettings scratch_settings;
  tapbench::ReaderLibrary reader;
  tapbench::BasicRandom random;

  tapbench::FormEnvironment env;
  env.control = control.get();
  env.messages = &messages;
  env.settings = shot.isEmpty() ? static_cast<tapbench::SettingsStore*>(&user_settings) : &scratch_settings;
  env.reader = &reader;
  env.random = [&random] { return random.Next(); };

  tapbench::MainWindow window(env);
  boxes.SetParent(&window);
  window.show();
  window.Start();

  if (!shot.isEmpty()) {
    QTimer::singleShot(300, &window, [&window, &app, shot] {
      window.Logic().Click("Command5");
      window.Logic().Click("Command17");
      QTimer::singleShot(300, &window, [&window, &app, shot] {
        const bool saved = window.grab().save(shot, "PNG");
        if (!saved) std::fprintf(stderr, "tapbench: cannot save %s\n", shot.toLocal8Bit().constData());
        window.close();
        app.exit(saved ? 0 : 1);
      });
    });
  }
  const int status = app.exec();
  rivo::host::SetMessagePump(nullptr);
  rivo::host::SetCriticalMessage(nullptr);
  return status;
}
