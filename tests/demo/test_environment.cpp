#include "tests/demo/test_environment.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

namespace tapbench::testing {
namespace {

QTemporaryDir& Home() {
  static QTemporaryDir home(QDir::tempPath() + "/tapbench-test-XXXXXX");
  return home;
}

// Runs before any test (and before any QSettings): the settings and paths switch to
// test mode under a private home, and widgets draw offscreen.
const bool kPrepared = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("HOME", Home().path().toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", Home().path().toLocal8Bit().constData(), 1);
  QStandardPaths::setTestModeEnabled(true);
  return true;
}();

}  // namespace

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "demo_tests";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the process: destroying it during exit, after Qt's own
  // globals are gone, crashes.
  static QApplication* app = nullptr;
  if (app == nullptr && QCoreApplication::instance() == nullptr) app = new QApplication(argc, argv);
}

QString TestHome() { return kPrepared ? Home().path() : QString(); }

}  // namespace tapbench::testing

// Fontconfig keeps its caches for the life of the process and never frees them;
// LeakSanitizer (in sanitized builds) would count that against the window tests.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
