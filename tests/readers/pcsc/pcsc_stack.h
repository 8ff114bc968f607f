// A private PC/SC stack for the tests: Debian's pcscd in the foreground with
// vsmartcard's vpcd as its only reader driver, and virtual cards
// (rivo-pcsc-card) put on and taken off its reader.
//
// pcscd always binds its socket under /run/pcscd, whatever its clients are told,
// so it runs in a mount namespace of its own (unshare --mount) with a private
// folder over /run, and an empty one over the USB drivers folder so that it never
// takes a real reader from the machine. Clients find it through
// PCSCLITE_CSOCK_NAME, which this stack sets for the test process and its
// children. A system pcscd, if one runs, is never touched.
//
// pcsc-lite's client library reads PCSCLITE_CSOCK_NAME once per process, so the
// stack is one per test process (Shared()), and each test places its own cards.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rivo::testkit {

class PcscStack {
 public:
  // The stack of this process, started at first use; nullptr, with the reason in
  // `why`, when it cannot run here.
  static PcscStack* Shared(std::string& why);

  // Puts the card of `image` on the reader (slot 0) and waits until pcscd sees
  // it. `extra` are more options of rivo-pcsc-card. False when it did not appear.
  bool PlaceCard(const std::string& image, const std::vector<std::string>& extra = {});
  // Takes the card off (stops its program) and waits until pcscd sees the slot empty.
  bool RemoveCard();
  // Waits for the card program to end by itself (after --remove-after).
  bool WaitCardGone();
  // Whether pcscd reports a card in slot 0 now.
  bool CardPresent();

  const std::string& Folder() const { return folder_; }
  const std::string& SocketPath() const { return socket_; }
  int Port() const { return port_; }
  std::string Log() const;

  ~PcscStack();

 private:
  PcscStack() = default;
  std::string Start();
  void Stop();
  bool WaitSlot(bool present, int timeout_ms);

  std::string folder_;
  std::string socket_;
  std::string reader_;  // slot 0's reader name
  int port_ = 0;
  pid_t pcscd_ = -1;
  pid_t card_ = -1;
};

}  // namespace rivo::testkit
