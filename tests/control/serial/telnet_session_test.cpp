// The Telnet side of a device server connection, byte for byte: what the client
// says, how it answers, the COM-port messages it sends, and what it makes of a
// stream that breaks the protocol.

#include "control/serial/telnet_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivo::serial::telnet {
namespace {

Bytes Feed(Session& s, const Bytes& in, Bytes* reply = nullptr) {
  Bytes data, answer;
  s.Feed(in.data(), in.size(), data, answer);
  if (reply) *reply = answer;
  return data;
}

TEST(TelnetSession, GreetingAsksForComPortAndBinaryBothWays) {
  Session s;
  EXPECT_EQ(s.Greeting(), (Bytes{255, 251, 44, 255, 251, 0, 255, 251, 3, 255, 253, 0, 255, 253, 3}));
  EXPECT_EQ(s.com_port(), Session::ComPort::kAsked);
}

TEST(TelnetSession, AnswersOnlyChangesAndRefusesWhatItDoesNotSpeak) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes reply;
  };
  const std::vector<Case> cases = {
      {"the server takes our offers: no reply", {255, 253, 44, 255, 253, 0, 255, 251, 0, 255, 251, 3}, {}},
      {"echo would send our requests back: refused", {255, 251, 1}, {255, 254, 1}},
      {"an option we do not perform: refused", {255, 253, 24}, {255, 252, 24}},
      {"asked twice, refused twice", {255, 253, 31, 255, 253, 31}, {255, 252, 31, 255, 252, 31}},
      {"a refusal of what we asked for: no reply", {255, 254, 3}, {}},
  };
  for (const Case& c : cases) {
    Session s;
    s.Greeting();
    Bytes reply;
    EXPECT_TRUE(Feed(s, c.in, &reply).empty()) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
  // An option switched off after it was on is confirmed once, then left alone.
  Session s;
  s.Greeting();
  Bytes reply;
  Feed(s, {255, 253, 3, 255, 254, 3, 255, 254, 3}, &reply);
  EXPECT_EQ(reply, (Bytes{255, 252, 3}));
}

TEST(TelnetSession, ComPortStateFollowsTheServer) {
  Session accepted, refused;
  accepted.Greeting();
  refused.Greeting();
  Feed(accepted, {255, 253, 44});
  Feed(refused, {255, 254, 44});
  EXPECT_EQ(accepted.com_port(), Session::ComPort::kAccepted);
  EXPECT_EQ(refused.com_port(), Session::ComPort::kRefused);
}

TEST(TelnetSession, LineBytesComeThroughWithDoubledIacUndone) {
  Session s;
  s.Greeting();
  // A frame with 0xFF in it, the IAC IAC split across two reads, negotiation between.
  EXPECT_EQ(Feed(s, {0x96, 0x34, 255}), (Bytes{0x96, 0x34}));
  EXPECT_EQ(Feed(s, {255, 0x0D, 0x00, 255, 241, 255, 253, 44, 0x83}), (Bytes{255, 0x0D, 0x00, 0x83}))
      << "IAC NOP is dropped, CR NUL stays (binary mode)";
}

TEST(TelnetSession, ConfirmedBaudComesFromTheServersAnswer) {
  Session s;
  s.Greeting();
  // 101 = the answer to SET-BAUDRATE; 19200 = 0x4B00, with no IAC to escape.
  Feed(s, {255, 250, 44, 101, 0, 0, 0x4B, 0x00, 255, 240});
  EXPECT_EQ(s.ConfirmedBaud(), 19200u);
  // 0x0001C2FF... not a rate a line has, but an escaped 0xFF must count once.
  Feed(s, {255, 250, 44, 101, 0, 1, 0xC2, 255, 255, 255, 240});
  EXPECT_EQ(s.ConfirmedBaud(), 0x0001C2FFu);
  s.ForgetConfirmedBaud();
  Feed(s, {255, 250, 44, 107, 0x30, 255, 240});  // a modem-state notice changes nothing
  EXPECT_EQ(s.ConfirmedBaud(), std::nullopt);
}

TEST(TelnetMessages, ComPortMessagesByteForByte) {
  EXPECT_EQ(LineSettingsMessages(LineState{9600, 'N', 8, 1}),
            (Bytes{255, 250, 44,  1,  0, 0, 0x25, 0x80, 255, 240, 255, 250, 44, 2,   8,  255,
                   240, 255, 250, 44, 3, 1, 255,  240,  255, 250, 44,  4,   1,  255, 240}));
  EXPECT_EQ(LineSettingsMessages(LineState{115200, 'E', 7, 2}),
            (Bytes{255, 250, 44,  1,  0, 1, 0xC2, 0x00, 255, 240, 255, 250, 44, 2,   7,  255,
                   240, 255, 250, 44, 3, 3, 255,  240,  255, 250, 44,  4,   2,  255, 240}));
  EXPECT_EQ(ComPortMessage(kPurgeData, {kPurgeServerReceive}), (Bytes{255, 250, 44, 12, 1, 255, 240}));
  EXPECT_EQ(ComPortMessage(kSetControl, {kRtsOn}), (Bytes{255, 250, 44, 5, 11, 255, 240}));
  EXPECT_EQ(ComPortMessage(kSetBaudRate, {0, 0, 0xFF, 0xFF}),
            (Bytes{255, 250, 44, 1, 0, 0, 255, 255, 255, 255, 255, 240}));
  Bytes escaped;
  const Bytes frame{0x96, 0x34, 0x55, 0x88, 0x01, 0xFF, 0x32};
  AppendEscaped(escaped, frame.data(), frame.size());
  EXPECT_EQ(escaped, (Bytes{0x96, 0x34, 0x55, 0x88, 0x01, 0xFF, 0xFF, 0x32}));
}

TEST(TelnetReader, AStreamThatBreaksTheProtocolEndsTheReading) {
  struct Case {
    const char* what;
    Bytes in;
    std::string fault;
  };
  Bytes endless{255, 250, 44};
  endless.insert(endless.end(), Reader::kLongestSubnegotiation + 1, 0x41);
  Bytes endless_escaped{255, 250, 44};
  for (size_t i = 0; i <= Reader::kLongestSubnegotiation; ++i)
    endless_escaped.insert(endless_escaped.end(), {255, 255});
  const std::vector<Case> cases = {
      {"a subnegotiation that never ends", endless, "a subnegotiation longer than 256 bytes"},
      {"the same made of escaped bytes", endless_escaped, "a subnegotiation longer than 256 bytes"},
      {"a command inside a subnegotiation", {255, 250, 44, 1, 255, 253, 0x41}, "command 253 inside a subnegotiation"},
  };
  for (const Case& c : cases) {
    Reader r;
    Bytes data;
    std::vector<Event> events;
    r.Feed(c.in.data(), c.in.size(), data, events);
    r.Feed(Bytes{0x41}.data(), 1, data, events);
    EXPECT_TRUE(r.Broken()) << c.what;
    EXPECT_EQ(r.Fault(), c.fault) << c.what;
    EXPECT_TRUE(data.empty()) << c.what << ": nothing after the fault is taken as the line's";
  }
  // Stray or unknown commands outside a subnegotiation are passed over.
  Reader r;
  Bytes data;
  std::vector<Event> events;
  const Bytes stray{0x01, 255, 240, 0x02, 255, 7, 0x03, 255, 241, 0x04};
  r.Feed(stray.data(), stray.size(), data, events);
  EXPECT_FALSE(r.Broken());
  EXPECT_EQ(data, (Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace rivo::serial::telnet
