// The virtual card's end of vsmartcard's vpcd reader driver: a TCP connection on
// which every message, either way, is a 2-byte big-endian length and the payload.
// vpcd sends one-byte control messages (0 power off, 1 power on, 2 reset, 4 send
// the ATR) and, in longer messages, commands for the card to answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rivo::vcard {

inline constexpr uint8_t kVpcdPowerOff = 0;
inline constexpr uint8_t kVpcdPowerOn = 1;
inline constexpr uint8_t kVpcdReset = 2;
inline constexpr uint8_t kVpcdAtr = 4;

class VpcdLink {
 public:
  VpcdLink() = default;
  ~VpcdLink() { Close(); }
  VpcdLink(const VpcdLink&) = delete;
  VpcdLink& operator=(const VpcdLink&) = delete;

  // Connects to vpcd, trying again until `wait` has passed (vpcd listens only
  // once pcscd has loaded it). "" on success, else the reason.
  std::string Connect(const std::string& host, int port, std::chrono::milliseconds wait);
  // The next message; nothing when vpcd closed the connection or it failed.
  std::optional<std::vector<uint8_t>> Receive();
  bool Send(const std::vector<uint8_t>& payload);
  // Takes the card off the reader.
  void Close();

 private:
  bool ReadExactly(uint8_t* out, size_t n);
  int fd_ = -1;
};

}  // namespace rivo::vcard
