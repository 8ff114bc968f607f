/*
 * Creates a raw pseudo-terminal pair and owns both descriptors. Open builds it one step at a time,
 * master first. If any step fails, it records which step failed and the system error, then closes
 * whatever it had opened. So after Open the object either holds both descriptors or holds -1 for
 * both. Close can be called more than once.
 */
#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rivo::sim {
namespace {

// cfmakeraw turns off echo and line editing. VMIN 1 with VTIME 0 makes a blocking read wait for at
// least one byte, with no timer.
bool MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Open(std::string& error) {
  Close();
  auto fail = [&](const char* step) {
    error = std::string("cannot make a pseudo-terminal (") + step + "): " + std::strerror(errno);
    Close();
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return fail("posix_openpt");
  if (grantpt(master_) != 0) return fail("grantpt");
  if (unlockpt(master_) != 0) return fail("unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  slave_path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail("open slave");
  if (!MakeRaw(slave_)) return fail("raw mode on the slave");
  if (!MakeRaw(master_)) return fail("raw mode on the master");
  const int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("non-blocking master");
  if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) return fail("close-on-exec");
  return true;
}

void PseudoTerminal::Close() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

}  // namespace rivo::sim
