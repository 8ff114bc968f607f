// The Telnet stream of a device server, taken apart: the line's bytes on one side,
// the server's negotiation on the other. A peer may send anything, so every state
// is bounded: a subnegotiation longer than kLongestSubnegotiation, or a command
// inside one, is a fault that ends the reading (the caller drops the connection)
// rather than a reason to hold or guess at the line's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rivo::serial::telnet {

inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

// Options this client speaks.
inline constexpr uint8_t kBinary = 0;
inline constexpr uint8_t kSuppressGoAhead = 3;
inline constexpr uint8_t kComPort = 44;

// What the server said besides line bytes: a negotiation (WILL/WONT/DO/DONT and an
// option) or a subnegotiation (an option and its payload, unescaped).
struct Event {
  bool subnegotiation = false;
  uint8_t verb = 0;  // kWill..kDont for a negotiation
  uint8_t option = 0;
  std::vector<uint8_t> payload;
};

class Reader {
 public:
  // Far more than any COM-port message (a command byte and at most 4 value bytes,
  // or a signature text a server may send).
  static constexpr size_t kLongestSubnegotiation = 256;

  // Takes `count` bytes from the peer, in any pieces: line bytes are appended to
  // `data` (IAC IAC is one 0xFF), negotiation to `events`. After a fault nothing
  // more is taken.
  void Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data, std::vector<Event>& events);

  bool Broken() const { return !fault_.empty(); }
  // What was wrong with the stream; empty while it is sound.
  const std::string& Fault() const { return fault_; }

 private:
  enum class State { kData, kCommand, kOption, kSubOption, kSubData, kSubCommand };
  void Fail(std::string why);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  Event sub_;
  std::string fault_;
};

}  // namespace rivo::serial::telnet
