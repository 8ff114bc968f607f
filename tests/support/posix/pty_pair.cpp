/*
 * Opens a pseudo-terminal master, grants and unlocks its slave, finds the slave's path and opens
 * the slave once itself, putting both sides into raw mode. Write loops until every byte is on the
 * master, retrying on EINTR; Read collects from the master with poll.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace rivo::testkit {

namespace {
// Raw mode turns off echo and line editing so frame bytes pass unchanged; if the settings cannot
// be read, the descriptor is left as it is.
void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
}
}  // namespace

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) != 0)
    throw std::runtime_error(std::string("ptsname_r: ") + std::strerror(errno));
  slave_path_ = name;
  MakeRaw(master_);
  slave_keepalive_ = open(name, O_RDWR | O_NOCTTY);
  if (slave_keepalive_ >= 0) MakeRaw(slave_keepalive_);
}

PtyPair::~PtyPair() {
  if (slave_keepalive_ >= 0) close(slave_keepalive_);
  if (master_ >= 0) close(master_);
}

void PtyPair::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

std::vector<uint8_t> PtyPair::Read(int timeout_ms, int quiet_ms) {
  std::vector<uint8_t> out;
  // With the defaults, the first poll waits up to 2000 ms; once bytes arrive, each further poll
  // waits only 50 ms, so a reply ends after 50 quiet ms, and nothing within 2000 ms gives an empty
  // vector.
  int wait = timeout_ms;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) break;
    uint8_t buf[512];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
    wait = quiet_ms;
  }
  return out;
}

}  // namespace rivo::testkit
