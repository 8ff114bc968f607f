/*
 * Builds the client's outgoing Telnet bytes and reads the server's through a Reader. Greeting
 * marks the options it offers as kWantYes in ours_ and theirs_, both indexed by option byte. Feed
 * hands the bytes to the reader, then applies each event: a negotiation updates those tables and
 * may append an answer to `reply`, while a COM-port subnegotiation may record the rate the server
 * confirmed. events_ is reused, cleared at the start of each Feed.
 */
#include "control/serial/telnet_session.h"

namespace rivo::serial::telnet {
namespace {

// The options answered with WILL when the server sends DO.
bool WePerform(uint8_t option) { return option == kComPort || option == kBinary || option == kSuppressGoAhead; }
// The server may send in binary mode and without go-aheads; anything else it
// offers (echo above all: it would send our own requests back) is refused.
bool TheyMayPerform(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void AppendCommand(Bytes& out, uint8_t verb, uint8_t option) { out.insert(out.end(), {kIac, verb, option}); }

}  // namespace

// Example: {0x41, 0xFF} becomes {0x41, 0xFF, 0xFF}.
void AppendEscaped(Bytes& out, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}

Bytes ComPortMessage(uint8_t command, const Bytes& value) {
  Bytes out{kIac, kSb, kComPort};
  AppendEscaped(out, &command, 1);
  AppendEscaped(out, value.data(), value.size());
  out.insert(out.end(), {kIac, kSe});
  return out;
}

Bytes LineSettingsMessages(const LineState& state) {
  const uint32_t b = state.baud;
  // The rate goes most significant byte first: 9600 (0x2580) is 00 00 25 80.
  Bytes out = ComPortMessage(kSetBaudRate, {static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16),
                                            static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)});
  // 'O' sends 2, 'E' sends 3, and any other letter sends 1 (no parity).
  const uint8_t parity = state.parity == 'O' ? 2 : state.parity == 'E' ? 3 : 1;
  for (const Bytes& m : {ComPortMessage(kSetDataSize, {state.data_bits}), ComPortMessage(kSetParity, {parity}),
                         ComPortMessage(kSetStopSize, {static_cast<uint8_t>(state.stop_bits == 2 ? 2 : 1)})}) {
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// Every option starts off on both sides.
Session::Session() {
  ours_.fill(Side::kNo);
  theirs_.fill(Side::kNo);
}

Bytes Session::Greeting() {
  Bytes out;
  for (uint8_t option : {kComPort, kBinary, kSuppressGoAhead}) {
    ours_[option] = Side::kWantYes;
    AppendCommand(out, kWill, option);
  }
  for (uint8_t option : {kBinary, kSuppressGoAhead}) {
    theirs_[option] = Side::kWantYes;
    AppendCommand(out, kDo, option);
  }
  return out;
}

Session::ComPort Session::com_port() const {
  // kWantYes: offered in the greeting and not yet answered.
  switch (ours_[kComPort]) {
    case Side::kYes: return ComPort::kAccepted;
    case Side::kWantYes: return ComPort::kAsked;
    case Side::kNo: break;
  }
  return ComPort::kRefused;
}

void Session::Feed(const uint8_t* bytes, size_t count, Bytes& data, Bytes& reply) {
  events_.clear();
  reader_.Feed(bytes, count, data, events_);
  for (const Event& e : events_) {
    if (e.subnegotiation) {
      Subnegotiate(e);
    } else {
      Negotiate(e, reply);
    }
  }
}

void Session::Negotiate(const Event& e, Bytes& reply) {
  // DO and DONT concern options this client performs; WILL and WONT those the server performs.
  const bool about_us = e.verb == kDo || e.verb == kDont;
  Side& side = about_us ? ours_[e.option] : theirs_[e.option];
  const bool wanted = about_us ? WePerform(e.option) : TheyMayPerform(e.option);
  const uint8_t yes = about_us ? kWill : kDo, no = about_us ? kWont : kDont;
  if (e.verb == kDo || e.verb == kWill) {
    if (!wanted) {
      AppendCommand(reply, no, e.option);  // refused, every time it is asked for
    } else if (side == Side::kNo) {
      side = Side::kYes;
      AppendCommand(reply, yes, e.option);
    } else {
      side = Side::kYes;  // the answer to our own request, or a repeat: no reply
    }
  } else {
    // A WONT or DONT for an option already off gets nothing back, which keeps the two peers from
    // answering each other forever.
    if (side == Side::kYes) AppendCommand(reply, no, e.option);
    side = Side::kNo;  // a refusal of our request needs no reply
  }
}

void Session::Subnegotiate(const Event& e) {
  if (e.option != kComPort || e.payload.empty()) return;
  // 101 followed by exactly four rate bytes; a reply of any other length leaves confirmed_baud_ as
  // it was.
  if (e.payload[0] == kServerReply + kSetBaudRate && e.payload.size() == 5) {
    confirmed_baud_ = uint32_t{e.payload[1]} << 24 | uint32_t{e.payload[2]} << 16 | uint32_t{e.payload[3]} << 8 |
                      uint32_t{e.payload[4]};
  }
  // Other answers and the server's notices (line and modem state) change nothing here.
}

}  // namespace rivo::serial::telnet
