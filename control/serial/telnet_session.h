// The client's side of a Telnet connection to a device server with the COM-port
// option (RFC 2217): what it says first, how it answers the server's negotiation,
// and the messages that set the far line. Pure bytes in and out; the network
// backend moves them.
//
// Negotiation follows the rule that keeps two Telnet peers from looping (RFC 1143,
// without queues): a request that matches the option's state gets no answer, a
// change of state is answered once, an option this client does not speak is
// refused. Line bytes travel in binary mode both ways, so a CR is a CR and the only
// byte escaped is 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/serial/platform.h"
#include "control/serial/telnet_reader.h"

namespace rivo::serial::telnet {

using Bytes = std::vector<uint8_t>;

// COM-port commands (client to server; the server answers each with its number + 100).
inline constexpr uint8_t kSetBaudRate = 1;
inline constexpr uint8_t kSetDataSize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopSize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerReply = 100;

// Values of kSetControl and kPurgeData.
inline constexpr uint8_t kBreakOn = 5;
inline constexpr uint8_t kBreakOff = 6;
inline constexpr uint8_t kDtrOn = 8;
inline constexpr uint8_t kDtrOff = 9;
inline constexpr uint8_t kRtsOn = 11;
inline constexpr uint8_t kRtsOff = 12;
inline constexpr uint8_t kPurgeServerReceive = 1;  // what the server took off the line, not yet sent to us

// Line bytes as they go on the stream: every 0xFF doubled.
void AppendEscaped(Bytes& out, const uint8_t* data, size_t count);

// IAC SB COM-PORT `command` value... IAC SE, the value escaped.
Bytes ComPortMessage(uint8_t command, const Bytes& value);

// The messages that set rate, data bits, parity and stop bits.
Bytes LineSettingsMessages(const LineState& state);

class Session {
 public:
  enum class ComPort { kAsked, kAccepted, kRefused };

  Session();

  // What the client says on connecting: it will speak the COM-port option, and
  // binary mode and no go-aheads both ways.
  Bytes Greeting();

  // Takes the server's bytes: line bytes are appended to `data`, answers to the
  // server to `reply` (to be sent as they are).
  void Feed(const uint8_t* bytes, size_t count, Bytes& data, Bytes& reply);

  ComPort com_port() const;
  // The rate the server last said its line runs at (its answer to kSetBaudRate).
  std::optional<uint32_t> ConfirmedBaud() const { return confirmed_baud_; }
  void ForgetConfirmedBaud() { confirmed_baud_.reset(); }

  bool Broken() const { return reader_.Broken(); }
  const std::string& Fault() const { return reader_.Fault(); }

 private:
  enum class Side : uint8_t { kNo, kYes, kWantYes };
  void Negotiate(const Event& e, Bytes& reply);
  void Subnegotiate(const Event& e);

  Reader reader_;
  std::vector<Event> events_;
  std::array<Side, 256> ours_{};    // options this client performs
  std::array<Side, 256> theirs_{};  // options the server performs
  std::optional<uint32_t> confirmed_baud_;
};

}  // namespace rivo::serial::telnet
