// A port whose device is a network address, against a plain TCP peer the test
// plays: the bytes on the stream (raw and RFC 2217), the failures OpenComm reports,
// a peer that hangs up, and a peer that breaks the Telnet protocol. The same on
// every system (under Wine too); ser2net itself is in tests/integration.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "control/rivo.h"
#include "control/serial/comm.h"
#include "control/serial/system_errors.h"
#include "control/serial/telnet_session.h"
#include "tests/support/environment.h"
#include "tests/support/tcp_peer.h"

namespace rivo::serial {
namespace {

using Bytes = std::vector<uint8_t>;
using testkit::ScopedEnv;
using testkit::TcpPeer;

// Names the environment variable that redirects COM<port> to a device or address, so each test
// sets only its own port's.
std::string Variable(int port) { return "RIVO_COM" + std::to_string(port); }
std::string ComName(int port) { return port < 10 ? "COM" + std::to_string(port) : "\\\\.\\COM" + std::to_string(port); }

// Gives the text of the last recorded failure, which the tests append to their assertion messages.
std::string LastCommError() {
  std::string text;
  CommGetError(text);
  return text;
}

// A frame with every byte Telnet treats specially in it.
const Bytes kFrame{0x96, 0x34, 0x55, 0x88, 0x01, 0xFF, 0x32, 0x02, 0xFF, 0xF0, 0xFA, 0x83};

TEST(NetworkPort, RawTcpCarriesTheBytesAsTheyAre) {
  TcpPeer peer;
  // The default peer address is a raw one, as the silence checked after Accept shows.
  ScopedEnv env(Variable(61), peer.Address());
  // The open does not wait for Accept: the peer's listening socket queues the connection.
  ASSERT_EQ(CommOpen(61, ComName(61), "baud=9600 parity=N data=8 stop=1"), 0) << LastCommError();
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(peer.ReadQuiet(50).empty()) << "a raw port says nothing of its own";

  // CommWrite returns the byte count. The peer reads exactly kFrame, so on a raw port the 0xFF
  // bytes go out as they are.
  ASSERT_EQ(CommWrite(61, kFrame), static_cast<int32_t>(kFrame.size()));
  EXPECT_EQ(peer.Read(kFrame.size()), kFrame);
  peer.Send(kFrame);
  // CommWaitInput gives 1 when input waits; the dropped-connection test shows -1 on failure.
  ASSERT_EQ(CommWaitInput(61, 2.0), 1);
  Bytes got;
  int32_t size = 64;
  std::vector<uint8_t> all;
  // The reply may arrive in pieces, so reads are gathered until the whole frame came or a
  // one-second wait finds nothing. Only the first n bytes of got are the line's.
  while (all.size() < kFrame.size() && CommWaitInput(61, 1.0) == 1) {
    const int32_t n = CommRead(61, got, size);
    ASSERT_GT(n, 0);
    all.insert(all.end(), got.begin(), got.begin() + n);
  }
  EXPECT_EQ(all, kFrame);
  // On a raw port, setting a modem line succeeds with 0 instead of failing.
  EXPECT_EQ(CommSetLine(61, LINE_RTS, true), 0) << "the server's modem lines are its own";
  EXPECT_EQ(CommClose(61), 0);
}

// Plays the server's side of an RFC 2217 open: takes the COM-port option and
// confirms the rate it is asked for. What the client sent comes back.
Bytes ServeRfc2217Open(TcpPeer& peer, uint32_t baud) {
  // Without a connection there is nothing to serve, and the empty result makes the caller's size
  // check fail.
  if (!peer.Accept()) return {};
  // Reads the client's 15 bytes first. It answers them with a 15-byte reply of its own before the
  // client sends its line settings.
  Bytes seen = peer.Read(15);  // the greeting
  peer.Send({255, 253, 44, 255, 253, 0, 255, 253, 3, 255, 251, 0, 255, 251, 3});
  // 31 is the length these tests expect LineSettingsMessages to have for their settings.
  const Bytes settings = peer.Read(31);
  seen.insert(seen.end(), settings.begin(), settings.end());
  // Confirms the rate as four bytes, most significant first. For 19200 (0x00004B00) the bytes are
  // 0, 0, 0x4B, 0x00, between the fixed head and tail.
  peer.Send({255, 250, 44, 101, static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
             static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud), 255, 240});
  return seen;
}

TEST(NetworkPort, Rfc2217SetsTheLineEscapesAndPurges) {
  TcpPeer peer;
  ScopedEnv env(Variable(62), peer.Address("rfc2217"));
  // The server runs on its own thread while CommOpen waits for its replies on this one. get()
  // joins it and hands back what the client sent.
  auto server = std::async(std::launch::async, [&] { return ServeRfc2217Open(peer, 19200); });
  ASSERT_EQ(CommOpen(62, ComName(62), "baud=19200 parity=N data=8 stop=1"), 0) << LastCommError();
  const Bytes open = server.get();
  const Bytes greeting{255, 251, 44, 255, 251, 0, 255, 251, 3, 255, 253, 0, 255, 253, 3};
  ASSERT_GE(open.size(), greeting.size());
  // The first 15 bytes must be the greeting, and everything after it exactly the line settings for
  // 19200 8N1, with nothing more.
  EXPECT_EQ(Bytes(open.begin(), open.begin() + 15), greeting);
  EXPECT_EQ(Bytes(open.begin() + 15, open.end()), telnet::LineSettingsMessages(LineState{19200, 'N', 8, 1}));

  // What the exchange cycle does before a request: purge, raise RTS and DTR.
  ASSERT_EQ(CommFlush(62), 0);
  ASSERT_EQ(CommSetLine(62, LINE_RTS, true), 0);
  ASSERT_EQ(CommSetLine(62, LINE_DTR, true), 0);
  // A line already in the requested state adds no bytes, so the expected stream holds three
  // subnegotiations, not four.
  ASSERT_EQ(CommSetLine(62, LINE_RTS, true), 0);  // as it is already: nothing to send
  ASSERT_EQ(CommWrite(62, kFrame), static_cast<int32_t>(kFrame.size()));
  // RTS and DTR go out at once; the purge rides with the request, ahead of it.
  Bytes expected{255, 250, 44, 5, 11, 255, 240, 255, 250, 44, 5, 8, 255, 240, 255, 250, 44, 12, 1, 255, 240};
  // The frame follows the three messages, escaped. kFrame holds 0xFF twice, so its 12 bytes become
  // 14.
  telnet::AppendEscaped(expected, kFrame.data(), kFrame.size());
  EXPECT_EQ(peer.Read(expected.size()), expected);
  // Nothing may follow within 50 ms: no repeated purge and no trailing bytes.
  EXPECT_TRUE(peer.ReadQuiet(50).empty());

  // A reply with 0xFF doubled and a notice in the middle: the frame alone comes out.
  Bytes reply{0x96, 0x34, 255, 255, 255, 250, 44, 107, 0x30, 255, 240, 0x83};
  // The doubled 255 gives one 0xFF, and the block from 255 250 to 255 240 is a notice kept out of
  // the data. That leaves four bytes.
  peer.Send(reply);
  Bytes all, got;
  int32_t size = 64;
  // Reading stops at the four data bytes; otherwise the loop ends when a one-second wait finds
  // nothing.
  while (all.size() < 4 && CommWaitInput(62, 1.0) == 1) {
    const int32_t n = CommRead(62, got, size);
    ASSERT_GE(n, 0) << LastCommError();
    all.insert(all.end(), got.begin(), got.begin() + n);
  }
  EXPECT_EQ(all, (Bytes{0x96, 0x34, 0xFF, 0x83}));
  EXPECT_EQ(CommClose(62), 0);
}

// When the server answers the greeting by refusing the COM-port option, CommOpen must fail with a
// message naming the server's address and port.
TEST(NetworkPort, AServerWithoutTheComPortOptionFailsTheOpen) {
  TcpPeer peer;
  ScopedEnv env(Variable(63), peer.Address("rfc2217"));
  auto server = std::async(std::launch::async, [&] {
    peer.Accept();
    peer.Read(15);
    peer.Send({255, 254, 44});  // DONT COM-PORT-OPTION
    // Returns whatever the client sent within 300 ms after the refusal; the test requires it to be
    // empty.
    return peer.ReadQuiet(300);
  });
  EXPECT_NE(CommOpen(63, ComName(63), "baud=9600 parity=N data=8 stop=1"), 0);
  EXPECT_NE(
      LastCommError().find("CommOpen (SetCommState) - the device server at 127.0.0.1:" + std::to_string(peer.Port()) +
                           " refused the COM-port option (RFC 2217): it cannot set the line"),
      std::string::npos)
      << LastCommError();
  EXPECT_TRUE(server.get().empty()) << "no line settings go to a server that refused them";
  CommClose(63);
}

TEST(NetworkPort, AServerThatSetsAnotherRateFailsTheOpen) {
  TcpPeer peer;
  ScopedEnv env(Variable(69), peer.Address("rfc2217"));
  // The server confirms 9600 while the client asked for 19200. The open must fail on that
  // mismatch.
  auto server = std::async(std::launch::async, [&] { return ServeRfc2217Open(peer, 9600); });
  EXPECT_NE(CommOpen(69, ComName(69), "baud=19200 parity=N data=8 stop=1"), 0);
  // get() waits for the server thread to finish before the error is checked; its result is not
  // needed.
  server.get();
  EXPECT_NE(LastCommError().find("CommOpen (SetCommState) - the device server at 127.0.0.1:" +
                                 std::to_string(peer.Port()) + " set its line to 9600 baud when asked for 19200"),
            std::string::npos)
      << LastCommError();
  CommClose(69);
}

// Each refused address must fail OpenComm with kErrorInvalidArgument and give the exact reason
// after the variable's name and value. The port must stay closed, and no connection may be made.
TEST(NetworkPort, BadAddressesFailTheOpenAndConnectNowhere) {
  TcpPeer peer;
  const std::string at = "127.0.0.1:" + std::to_string(peer.Port());
  // The addresses aim at the live peer's port, so any connection made despite a refusal would turn
  // up in the final Accept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tcp://127.0.0.1", "no port: write tcp://HOST:PORT"},
      {"tcp://" + at + "/x", "only a host and a port may follow \"tcp://\": write tcp://HOST:PORT"},
      {"tcp://127.0.0.1:0", "port 0 is outside 1..65535"},
      {"tcp://127.0.0.1:70000", "port 70000 is outside 1..65535"},
      {"tcp://:" + std::to_string(peer.Port()), "no host: write tcp://HOST:PORT"},
      {"tcp://127.0.0.1 :" + std::to_string(peer.Port()), "a space in the address: write tcp://HOST:PORT"},
      {"ftp://" + at, "unknown scheme \"ftp\": write tcp://HOST:PORT or write rfc2217://HOST:PORT"},
  };
  for (const auto& [address, why] : cases) {
    ScopedEnv env(Variable(64), address);
    CRivo rivo;
    // A fresh CRivo per case keeps each case's LastError its own.
    EXPECT_EQ(rivo.OpenComm(64, 9600), kErrorInvalidArgument) << address;
    EXPECT_NE(rivo.LastError().find("CommOpen (CreateFile) - RIVO_COM64=\"" + address + "\": " + why),
              std::string::npos)
        << rivo.LastError();
    // Closing a port that never opened returns 0, not an error.
    EXPECT_EQ(rivo.CloseComm(64), 0) << "the port was never open";
  }
  // Any case that had connected would leave a queued connection that this 200 ms Accept would
  // take.
  EXPECT_FALSE(peer.Accept(200)) << "a refused address connects nowhere";
}

TEST(NetworkPort, ARefusedConnectionSaysWhere) {
  int port = 0;
  {
    // The peer is destroyed at the end of the block, so a connect to its port is expected to be
    // refused.
    TcpPeer gone;  // a port that was free a moment ago, nobody listening now
    port = gone.Port();
  }
  ScopedEnv env(Variable(65), "tcp://127.0.0.1:" + std::to_string(port));
  CRivo rivo;
  EXPECT_NE(rivo.OpenComm(65, 9600), 0);
  // The message names the host and port tried, followed by the system's reason, which the test
  // leaves open.
  EXPECT_NE(rivo.LastError().find("CommOpen (CreateFile) - connect to 127.0.0.1:" + std::to_string(port) + ": "),
            std::string::npos)
      << rivo.LastError();
}

TEST(NetworkPort, AnUnknownHostFailsTheOpen) {
  // The .invalid top-level domain never resolves, so the lookup fails the same way wherever the
  // test runs.
  ScopedEnv env(Variable(66), "tcp://no-such-device-server.invalid:4001");
  CRivo rivo;
  EXPECT_NE(rivo.OpenComm(66, 9600), 0);
  // The message names the host and port, then the name that could not be resolved.
  EXPECT_NE(
      rivo.LastError().find("connect to no-such-device-server.invalid:4001: the name no-such-device-server.invalid"),
      std::string::npos)
      << rivo.LastError();
}

// A hang-up fails one wait, and the next exchange connects again. If the server stays away, one
// failed reconnect marks the port gone until it is closed.
TEST(NetworkPort, ADroppedConnectionFailsOnceThenTheNextExchangeConnectsAgain) {
  TcpPeer peer;
  ScopedEnv env(Variable(67), peer.Address());
  ASSERT_EQ(CommOpen(67, ComName(67), "baud=9600 parity=N data=8 stop=1"), 0) << LastCommError();
  ASSERT_TRUE(peer.Accept());
  // Bytes sent just before the server hangs up are still the line's.
  peer.Send({0x96, 0x34});
  // Bytes sent before the drop are still delivered. Up to 50 polls of 0.1 s give them about five
  // seconds.
  peer.Drop();
  Bytes got;
  int32_t size = 64;
  Bytes all;
  for (int i = 0; i < 50 && all.size() < 2; ++i) {
    CommWaitInput(67, 0.1);
    const int32_t n = CommRead(67, got, size);
    if (n > 0) all.insert(all.end(), got.begin(), got.begin() + n);
  }
  EXPECT_EQ(all, (Bytes{0x96, 0x34}));
  // Once the buffered bytes are read, the closed connection shows as -1, with a message naming the
  // server.
  EXPECT_EQ(CommWaitInput(67, 1.0), -1);
  const std::string lost = "the device server at 127.0.0.1:" + std::to_string(peer.Port()) + " closed the connection";
  EXPECT_NE(LastCommError().find(lost), std::string::npos) << LastCommError();
  // A read after the loss also fails, yet the port is not gone: only a failed reconnect attempt
  // makes it so.
  EXPECT_EQ(CommRead(67, got, size), -1);
  EXPECT_FALSE(CommDeviceGone(67)) << "dropped, not yet tried again";

  // The next exchange: purge (connects again), write.
  ASSERT_EQ(CommFlush(67), 0) << LastCommError();
  ASSERT_TRUE(peer.Accept());
  ASSERT_EQ(CommWrite(67, kFrame), static_cast<int32_t>(kFrame.size()));
  EXPECT_EQ(peer.Read(kFrame.size()), kFrame);

  // A server that stays away: one attempt per exchange, then the port is gone.
  peer.Drop();
  // With the listener closed, the next reconnect is refused.
  peer.StopListening();
  EXPECT_EQ(CommWaitInput(67, 1.0), -1);
  // The purge spends the exchange's one reconnect attempt and fails with the connect error.
  EXPECT_NE(CommFlush(67), 0);
  EXPECT_NE(LastCommError().find("connect to 127.0.0.1:" + std::to_string(peer.Port()) + ": "), std::string::npos)
      << LastCommError();
  // The write makes no attempt of its own and returns -1; only after that is the port reported
  // gone.
  EXPECT_EQ(CommWrite(67, kFrame), -1) << "the exchange's one attempt was its purge's";
  EXPECT_TRUE(CommDeviceGone(67));
  EXPECT_EQ(CommClose(67), 0);
  // Closing clears the gone state.
  EXPECT_FALSE(CommDeviceGone(67));
}

// A subnegotiation with no end must not leak into the data: past 256 bytes the connection is
// dropped and reads fail.
TEST(NetworkPort, APeerThatBreaksTelnetIsDroppedWithoutGarbage) {
  TcpPeer peer;
  ScopedEnv env(Variable(68), peer.Address("rfc2217"));
  auto server = std::async(std::launch::async, [&] { return ServeRfc2217Open(peer, 9600); });
  ASSERT_EQ(CommOpen(68, ComName(68), "baud=9600 parity=N data=8 stop=1"), 0) << LastCommError();
  server.get();
  // One data byte, then a subnegotiation that never ends, padded with 1000 bytes of 0x41 to pass
  // the 256-byte limit.
  Bytes endless{0x96, 255, 250, 44, 107};
  endless.insert(endless.end(), 1000, 0x41);
  peer.Send(endless);
  Bytes got, all;
  int32_t size = 64;
  int32_t n = 0;
  for (int i = 0; i < 50; ++i) {
    CommWaitInput(68, 0.1);
    // The loop ends at the first failing read, which leaves n at -1. The 0x41 bytes inside the
    // subnegotiation never appear as data.
    if ((n = CommRead(68, got, size)) < 0) break;
    all.insert(all.end(), got.begin(), got.begin() + n);
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(all, (Bytes{0x96})) << "only the byte before the subnegotiation is the line's";
  EXPECT_NE(LastCommError().find("broke the Telnet protocol: a subnegotiation longer than 256 bytes"),
            std::string::npos)
      << LastCommError();
  CommClose(68);
}

}  // namespace
}  // namespace rivo::serial
