// Every test process runs offscreen, with Qt's test paths under a home of its own, so
// the user's real settings and documents are never touched and parallel test
// processes never share a settings file.
#pragma once

#include <QString>

namespace tapbench::testing {

// The QApplication of the process (created on first use; widgets need one).
void EnsureApplication();

// The process's private home folder.
QString TestHome();

}  // namespace tapbench::testing
