// The completion rules and the timing of the exchange cycle, on a virtual clock.
#include "control/protocol/exchange.h"
#include "control/serial/comm.h"

#include <functional>

#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

using Call = std::function<int32_t(CRivo&, int16_t)>;

// One completion case. Each entry of pieces is the size of a reply arriving at a successive read,
// and 0 is a read at which nothing arrives. expected is the call's result.
struct RuleCase {
  const char* name;
  Call call;
  std::vector<size_t> pieces;  // reply bytes arriving at successive reads
  int32_t expected;
};

// Parameterised over RuleCase on top of ScriptedRivo's scripted line and virtual clock.
class CompletionRules : public ScriptedRivo, public ::testing::WithParamInterface<RuleCase> {};

// Each piece size becomes a Reply of that many bytes, and the pieces are scripted to successive
// reads in order.
TEST_P(CompletionRules, DecideTheResult) {
  const RuleCase& c = GetParam();
  std::vector<Bytes> pieces;
  for (size_t n : c.pieces) pieces.push_back(Reply(n));
  AnswerWith(pieces);
  EXPECT_EQ(c.call(rivo, kPort), c.expected);
  // The virtual clock is read relative to 1000.0, the start the tests subtract. A case that never
  // completes must use up the default Delaytime of 5 s and stop within 0.8 s after it.
  if (c.expected == -1) {
    // A reply that never completes costs the whole Delaytime, no more than a pass beyond it.
    EXPECT_GE(time.clock.Now() - 1000.0, 5.0);
    EXPECT_LT(time.clock.Now() - 1000.0, 5.0 + 0.8);
  }
}

// Factories shared by rows of kRules. The rows show the rules: setCostIn adds up pieces and takes
// 12 or 24 bytes but not 13; SetMaxaddMoney needs exactly 13 bytes at one read; SetInfrared takes
// 13 split or 26; GetMachineParms takes 47, 49 or 94 bytes but not 48.
Call MaxAdd() {
  return [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, 100); };
}
Call Infrared() {
  return [](CRivo& r, int16_t p) { return r.SetInfrared(p, 1, 1); };
}
Call Erase() {
  return [](CRivo& r, int16_t p) { return r.ErasyFlash(p, 1); };
}
Call CostIn() {
  return [](CRivo& r, int16_t p) { return r.setCostIn(p, 1, 12); };
}
Call Parms() {
  return [](CRivo& r, int16_t p) {
    Bytes b;
    return r.GetMachineParms(p, 1, b);
  };
}

// clang-format off
const RuleCase kRules[] = {
    {"Counted_5_plus_7", CostIn(), {5, 7}, 0},
    {"Counted_5_plus_8_never", CostIn(), {5, 8}, -1},
    {"Counted_5_plus_8_plus_11", CostIn(), {5, 8, 11}, 0},
    {"Counted_gap_between_pieces", CostIn(), {5, 0, 0, 7}, 0},
    {"SetMaxaddMoney_13_at_once", MaxAdd(), {13}, 0},
    {"SetMaxaddMoney_6_plus_7", MaxAdd(), {6, 7}, -1},
    {"SetMaxaddMoney_12", MaxAdd(), {12}, -1},
    {"SetInfrared_13_in_two", Infrared(), {6, 7}, 0},
    {"SetInfrared_26", Infrared(), {26}, 0},
    {"SetInfrared_12", Infrared(), {12}, -1},
    {"SetConsumerType_24", [](CRivo& r, int16_t p) { return r.SetConsumerType(p, 1, 1); }, {24}, 0},
    {"ErasyFlash_12", Erase(), {12}, 0},
    {"ErasyFlash_42", Erase(), {42}, 0},
    {"ErasyFlash_6_plus_6", Erase(), {6, 6}, -1},
    {"ErasyFlash_24", Erase(), {24}, -1},
    {"RenMachineNum_11", [](CRivo& r, int16_t p) { return r.RenMachineNum(p, 11, 12); }, {11}, -1},
    {"SetSpareShow_11", [](CRivo& r, int16_t p) { return r.SetSpareShow(p, 1, 1); }, {11}, -1},
    {"ResetRecordFlags_12_into_11_byte_buffer", [](CRivo& r, int16_t p) { return r.ResetRecordFlags(p, 1); }, {12}, 0},
    {"DelALLRecord_12_in_two", [](CRivo& r, int16_t p) { return r.DelALLRecord(p, 1); }, {6, 6}, -1},
    {"DownUsers_24", [](CRivo& r, int16_t p) { int32_t g = 5; return r.DownUsers(p, 1, g); }, {24}, 0},
    {"DownUsers_13", [](CRivo& r, int16_t p) { int32_t g = 5; return r.DownUsers(p, 1, g); }, {13}, -1},
    {"GetMachineParms_47", Parms(), {47}, 0},
    {"GetMachineParms_49", Parms(), {49}, 0},
    {"GetMachineParms_48", Parms(), {48}, -1},
    {"GetMachineParms_94", Parms(), {94}, 0},
    {"GetMachineParms_20_plus_27", Parms(), {20, 27}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Exchange, CompletionRules, ::testing::ValuesIn(kRules),
                         [](const auto& tp) { return std::string(tp.param.name); });

using ExchangeCycle = ScriptedRivo;

// reStart needs its 12 bytes at a single read. Two 6-byte pieces add up to 12 but still fail, and
// LastError reports "no complete reply".
TEST_F(ExchangeCycle, SingleReadNeverCompletesFromTwoPieces) {
  AnswerWith({Reply(6), Reply(6)});  // reStart wants 12 at one read
  EXPECT_EQ(rivo.reStart(kPort, 1), -1);
  EXPECT_NE(rivo.LastError().find("no complete reply"), std::string::npos) << rivo.LastError();
}

// On a closed port, LastError also names the failing read call. After reopening, a silent machine
// gives only the timeout, with no CommRead cause.
TEST_F(ExchangeCycle, ACommandOnAClosedPortSaysWhyTheReadsFailed) {
  rivo.CloseComm(kPort);
  EXPECT_EQ(rivo.reStart(kPort, 1), -1);
  EXPECT_NE(rivo.LastError().find("no complete reply"), std::string::npos) << rivo.LastError();
  EXPECT_NE(rivo.LastError().find("CommRead (ClearCommError)"), std::string::npos) << rivo.LastError();
  // A silent machine on an open port is only that.
  ASSERT_EQ(rivo.OpenComm(kPort, 9600), 0);
  EXPECT_EQ(rivo.reStart(kPort, 1), -1);
  EXPECT_EQ(rivo.LastError().find("CommRead"), std::string::npos) << rivo.LastError();
}

// A successful exchange makes exactly two line changes, RTS raised and then DTR raised, and one
// write. It leaves LastError empty.
TEST_F(ExchangeCycle, FlushesRaisesRtsAndDtrThenWrites) {
  AnswerWith({Reply(12)});
  ASSERT_EQ(rivo.reStart(kPort, 1), 0);
  ASSERT_EQ(port.line_changes.size(), 2u);
  EXPECT_EQ(port.line_changes[0], std::make_pair(serial::LINE_RTS, true));
  EXPECT_EQ(port.line_changes[1], std::make_pair(serial::LINE_DTR, true));
  EXPECT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(rivo.LastError(), "");
}

// A reply already waiting is taken after one pass wait of about 0.3 s. More than three pumps show
// that the host's messages run during that wait.
TEST_F(ExchangeCycle, AnsweredAtOnceTakesOnePassWait) {
  AnswerWith({Reply(12)});
  ASSERT_EQ(rivo.setCostIn(kPort, 1, 5), 0);
  EXPECT_NEAR(time.clock.Now() - 1000.0, 0.3, 0.05);
  EXPECT_GT(time.pumps, 3) << "the host's messages must run while the control waits";
}

// With Delaytime 2, the call gives up no earlier than 2 s and before 2.4 s.
TEST_F(ExchangeCycle, Delaytime2GivesUpAfterTwoSeconds) {
  rivo.SetDelaytime(2);
  EXPECT_EQ(rivo.setCostIn(kPort, 1, 5), -1);
  EXPECT_GE(time.clock.Now() - 1000.0, 2.0);
  EXPECT_LT(time.clock.Now() - 1000.0, 2.4);
}

// A limit of 0 or -3 is not read as no wait: one pass still runs. An empty script gives -1 and a
// waiting reply gives 0.
TEST_F(ExchangeCycle, DelaytimeZeroOrLessStillMakesOnePass) {
  for (int32_t limit : {0, -3}) {
    rivo.SetDelaytime(limit);
    AnswerWith({});
    EXPECT_EQ(rivo.setCostIn(kPort, 1, 5), -1) << "no reply must never read as success";
    AnswerWith({Reply(12)});
    EXPECT_EQ(rivo.setCostIn(kPort, 1, 5), 0) << "a reply waiting at the one pass is taken";
  }
}

// A closed port sends nothing and still returns -1 once the 1 s limit has passed.
TEST_F(ExchangeCycle, ClosedPortSendsNothingAndTimesOut) {
  rivo.CloseComm(kPort);
  rivo.SetDelaytime(1);
  EXPECT_EQ(rivo.setCostIn(kPort, 1, 5), -1);
  EXPECT_TRUE(port.writes.empty());
}

// The block is resized to 50 whatever its earlier size (3 here). The 47 reply bytes 1..47 fill
// indices 0..46, and 47..49 are zero.
TEST_F(ExchangeCycle, ParameterBlockIsTheFiftyByteCopy) {
  Bytes reply(47);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i + 1);
  AnswerWith({reply});
  Bytes block{9, 9, 9};
  ASSERT_EQ(rivo.GetMachineParms(kPort, 11, block), 0);
  ASSERT_EQ(block.size(), 50u);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[46], 47);
  EXPECT_EQ((Bytes{block[47], block[48], block[49]}), (Bytes{0, 0, 0}));
}

// A 94-byte reply completes the call, but only its first 50 bytes are stored. block[49] is 49
// because reply[i] is i.
TEST_F(ExchangeCycle, LongerReplyIsCountedInFullAndStoredUpToTheBuffer) {
  Bytes reply(94);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i);
  AnswerWith({reply});
  Bytes block;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 11, block), 0);
  ASSERT_EQ(block.size(), 50u);
  EXPECT_EQ(block[49], 49);
}

// On a timeout, neither the byte block nor the two integer outputs are touched.
TEST_F(ExchangeCycle, TimeoutLeavesOutputsAsTheyWere) {
  rivo.SetDelaytime(1);
  Bytes block{7, 7};
  EXPECT_EQ(rivo.GetMachineParms(kPort, 11, block), -1);
  EXPECT_EQ(block, (Bytes{7, 7}));
  int32_t rtn = 11, max = 22;
  EXPECT_EQ(rivo.SetInfraredDistance(kPort, 1, 500, rtn, max), -1);
  EXPECT_EQ(rtn, 11);
  EXPECT_EQ(max, 22);
}

// rtn is read from bytes 8-9 and max from bytes 10-11, high byte first. 0x01F4 gives 500 and
// 0x03E8 gives 1000. 0x8000 gives 32768, so the value is read unsigned, not as -32768.
TEST_F(ExchangeCycle, InfraredDistanceValuesComeFromBytes8To11) {
  struct {
    Bytes values;
    int32_t rtn, max;
  } cases[] = {{{0x01, 0xF4, 0x03, 0xE8}, 500, 1000}, {{0x80, 0x00, 0x00, 0x64}, 32768, 100}};
  for (const auto& c : cases) {
    Bytes reply(15, 0);
    std::copy(c.values.begin(), c.values.end(), reply.begin() + 8);
    AnswerWith({reply});
    int32_t rtn = -5, max = -5;
    ASSERT_EQ(rivo.SetInfraredDistance(kPort, 1, 500, rtn, max), 0);
    EXPECT_EQ(rtn, c.rtn);
    EXPECT_EQ(max, c.max);
  }
}

// Byte 6 of a request is its command code, as command_table_test checks. With no answers, all
// three requests still go out, each waiting out the 5 s Delaytime, so at least 15 s pass.
TEST_F(ExchangeCycle, RevertFactroySendsResetEraseRestartAndReportsTheErase) {
  // Silent machine: three requests in order, each waiting out Delaytime.
  EXPECT_EQ(rivo.RevertFactroy(kPort, 1), -1);
  ASSERT_EQ(port.writes.size(), 3u);
  EXPECT_EQ(port.writes[0][6], 0xF2);
  EXPECT_EQ(port.writes[1][6], 0x49);
  EXPECT_EQ(port.writes[2][6], 0xF1);
  EXPECT_GE(time.clock.Now() - 1000.0, 15.0);

  // Only the erase is answered: 0, and the restart still goes out.
  port.writes.clear();
  // Only the request with code 0x49 gets a 12-byte reply. The call's result follows that answer
  // alone, and the last request is still sent.
  port.on_write = [this](const Bytes& frame) {
    port.ScriptReads(frame[6] == 0x49 ? std::vector<Bytes>{Reply(12)} : std::vector<Bytes>{});
  };
  EXPECT_EQ(rivo.RevertFactroy(kPort, 1), 0);
  ASSERT_EQ(port.writes.size(), 3u);
  EXPECT_EQ(port.writes[2][6], 0xF1);
  EXPECT_EQ(rivo.LastError(), "");
}

// DownUsers keeps to Delaytime 1 (under 1.5 s). DelAllLoseCard takes 10 to 10.5 s whatever
// Delaytime is set to.
TEST_F(ExchangeCycle, DelAllLoseCardAlwaysAllowsTenSeconds) {
  rivo.SetDelaytime(1);
  int32_t guid = 1;
  const double t0 = time.clock.Now();
  EXPECT_EQ(rivo.DownUsers(kPort, 1, guid), -1);
  const double t1 = time.clock.Now();
  EXPECT_EQ(rivo.DelAllLoseCard(kPort, 1), -1);
  const double t2 = time.clock.Now();
  EXPECT_LT(t1 - t0, 1.5);
  EXPECT_GE(t2 - t1, 10.0);
  EXPECT_LT(t2 - t1, 10.5);
}

// SetDisplay reads nothing and succeeds once the write succeeds. An EIO write gives -1, and so
// does a closed port, with "could not be written" in LastError.
TEST_F(ExchangeCycle, SetDisplayWaitsForNothingAndReportsAFailedWrite) {
  EXPECT_EQ(rivo.SetDisplay(kPort, 7, 1), 0);
  EXPECT_EQ(port.reads, 0);
  port.fail_write_errno = EIO;
  EXPECT_EQ(rivo.SetDisplay(kPort, 7, 1), -1);
  port.fail_write_errno = 0;
  rivo.CloseComm(kPort);
  EXPECT_EQ(rivo.SetDisplay(kPort, 7, 1), -1) << "a closed port cannot have sent the frame";
  EXPECT_NE(rivo.LastError().find("could not be written"), std::string::npos);
}

// Delay(0) sleeps not at all. Delay(0.3) sleeps in tenths, three or four times, with exactly one
// pump after each sleep.
TEST(Delay, SleepsInTenthsAndPumpsAfterEach) {
  VirtualTime vt;
  protocol::Delay(0);
  EXPECT_TRUE(vt.clock.sleeps.empty());
  protocol::Delay(0.3);
  EXPECT_GE(vt.clock.sleeps.size(), 3u);
  EXPECT_LE(vt.clock.sleeps.size(), 4u);
  EXPECT_EQ(vt.pumps, static_cast<int>(vt.clock.sleeps.size()));
}

}  // namespace
}  // namespace rivo::testkit
