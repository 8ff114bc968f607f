// A real ser2net (Debian's package), started by a test on free local ports, each
// accepter's connector on a pseudo-terminal the test names (a rivo-sim line, a
// PtyPair). Raw TCP accepters and telnet(rfc2217) accepters alike. POSIX only.
//
// ser2net missing is a failure with the way to install it, never a skip: CI installs
// it through scripts/bootstrap.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rivo::testkit {

struct Ser2netLine {
  std::string device;    // the pseudo-terminal ser2net opens when a client connects
  bool rfc2217 = false;  // telnet(rfc2217) accepter; else raw tcp
  int baud = 9600;       // the rate ser2net opens the device at
  // ser2net packs what it reads for a few character times before it sends it on;
  // off, every byte goes on as it comes.
  bool chardelay = true;
};

class Ser2net {
 public:
  explicit Ser2net(std::vector<Ser2netLine> lines);
  ~Ser2net();
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // Starts ser2net and waits until every accepter listens. False with Error() when
  // it is not installed or does not come up.
  bool Start();
  // Ends ser2net at once (SIGKILL, as a crash or a power cut would); its ports
  // stay the same for the next Start.
  void Kill();
  bool Running() const { return pid_ > 0; }

  // The address of line i as the control takes it: "tcp://127.0.0.1:PORT" or
  // "rfc2217://127.0.0.1:PORT".
  std::string Address(size_t i) const;
  int Port(size_t i) const { return ports_.at(i); }
  const std::string& Error() const { return error_; }

 private:
  bool Listening(int port) const;

  std::vector<Ser2netLine> lines_;
  std::vector<int> ports_;
  std::string dir_;
  std::string error_;
  pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeLocalPort();

}  // namespace rivo::testkit
