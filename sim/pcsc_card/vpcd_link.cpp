#include "sim/pcsc_card/vpcd_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace rivo::vcard {
namespace {

// vpcd writes the length and the payload of a command separately; with delayed
// ACKs on this side the second write waits ~40 ms for the first's ACK. Quick-ACK
// mode is not sticky on Linux, so it is asked for again before every read.
void AckAtOnce(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace

std::string VpcdLink::Connect(const std::string& host, int port, std::chrono::milliseconds wait) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    return "cannot resolve " + host + ": " + gai_strerror(rc);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string error;
  for (;;) {
    for (addrinfo* a = found; a; a = a->ai_next) {
      const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        AckAtOnce(fd);
        fd_ = fd;
        freeaddrinfo(found);
        return "";
      }
      error = std::strerror(errno);
      close(fd);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  freeaddrinfo(found);
  return "cannot connect to vpcd at " + host + ":" + std::to_string(port) + ": " + error;
}

bool VpcdLink::ReadExactly(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    AckAtOnce(fd_);
    const ssize_t got = recv(fd_, out + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::optional<std::vector<uint8_t>> VpcdLink::Receive() {
  if (fd_ < 0) return std::nullopt;
  uint8_t length[2];
  if (!ReadExactly(length, 2)) return std::nullopt;
  std::vector<uint8_t> payload(static_cast<size_t>(length[0] << 8 | length[1]));
  if (!ReadExactly(payload.data(), payload.size())) return std::nullopt;
  return payload;
}

bool VpcdLink::Send(const std::vector<uint8_t>& payload) {
  if (fd_ < 0 || payload.size() > 0xFFFF) return false;
  // One write for length and payload: vpcd reads them as one message.
  std::vector<uint8_t> message = {static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  message.insert(message.end(), payload.begin(), payload.end());
  size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = send(fd_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void VpcdLink::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace rivo::vcard
