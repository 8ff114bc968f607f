// Fast exchanges on the scripted line and the virtual clock: a reply is taken once
// exactly its length has come and the line has been idle for the frame gap; the
// time limits, the message pump and the quiet line before each request.
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

// 3.5 characters of 10 bits at 9600 baud, the port's automatic gap.
constexpr double kGap9600 = 3.5 * 10 / 9600.0;

using Call = std::function<int32_t(CRivo&, int16_t)>;

Call Record() {
  return [](CRivo& r, int16_t p) {
    std::string text;
    return r.GetOneRecord(p, 1, 1, text);
  };
}
Call Parms() {
  return [](CRivo& r, int16_t p) {
    Bytes b;
    return r.GetMachineParms(p, 1, b);
  };
}
Call MaxAdd() {
  return [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, 100); };
}
Call Erase() {
  return [](CRivo& r, int16_t p) { return r.ErasyFlash(p, 1); };
}

class FastExchange : public ScriptedRivo {
 protected:
  void SetUp() override {
    ScriptedRivo::SetUp();
    rivo.SetFastMode(1);
  }

  // On every request, `count` bytes of `fill` arrive `at` seconds after the write
  // (in that order); the time of the latest write is kept.
  void AnswerAt(std::vector<std::pair<double, size_t>> arrivals, uint8_t fill = 0x5A) {
    port.on_write = [this, arrivals, fill](const Bytes&) {
      written_at = time.clock.Now();
      for (const auto& [at, count] : arrivals) port.ArriveAfter(at, Bytes(count, fill));
    };
  }
  double SinceWrite() { return time.clock.Now() - written_at; }

  double written_at = 0;
};

struct FastCase {
  const char* name;
  Call call;
  std::vector<std::pair<double, size_t>> arrivals;  // seconds after the request, byte count
  int32_t expected;
};

class FastRules : public FastExchange, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastRules, DecideTheResultAndItsTime) {
  const FastCase& c = GetParam();
  AnswerAt(c.arrivals);
  const double called_at = time.clock.Now();
  EXPECT_EQ(c.call(rivo, kPort), c.expected);
  if (c.expected == 0) {
    // Taken one gap after the last byte: no sooner, and no pass wait on top.
    const double last = c.arrivals.back().first;
    EXPECT_GE(SinceWrite(), last + kGap9600 - 1e-9);
    EXPECT_LT(SinceWrite(), last + kGap9600 + 1e-4);
  } else {
    // No complete reply: the whole Delaytime, and not a pass more. It counts from
    // the call, the wait for a quiet line before the request included.
    EXPECT_GE(time.clock.Now() - called_at, 5.0 - 1e-9);
    EXPECT_LT(time.clock.Now() - called_at, 5.0 + 0.06);
  }
}

// A byte each millisecond for 10 s, far longer than any time limit.
std::vector<std::pair<double, size_t>> Stream() {
  std::vector<std::pair<double, size_t>> s;
  for (int i = 0; i < 10000; ++i) s.emplace_back(0.001 * i, 1);
  return s;
}

const FastCase kFastRules[] = {
    {"Record_whole", Record(), {{0.030, 30}}, 0},
    {"Record_in_pieces_at_the_wire_rate", Record(), {{0.050, 10}, {0.0605, 10}, {0.071, 10}}, 0},
    {"Record_pieces_far_apart", Record(), {{0.010, 10}, {0.400, 20}}, 0},
    {"Parameter_block_47_then_2_is_49", Parms(), {{0.040, 47}, {0.042, 2}}, 0},
    {"Parameter_block_47_of_the_older_generation", Parms(), {{0.040, 47}}, 0},
    {"Single_read_reply_in_two_pieces", MaxAdd(), {{0.050, 6}, {0.0575, 7}}, 0},
    {"Alternative_length_42", Erase(), {{0.020, 42}}, 0},
    // Seed timing takes each of these as a reply; fast mode takes exactly one length.
    {"Two_records_back_to_back", Record(), {{0.030, 60}}, -1},
    {"Record_then_a_noise_byte", Record(), {{0.030, 30}, {0.031, 1}}, -1},
    {"Twice_the_acknowledgement", Erase(), {{0.020, 24}}, -1},
    {"Short_record", Record(), {{0.030, 29}}, -1},
    {"Endless_stream", Record(), Stream(), -1},
};

INSTANTIATE_TEST_SUITE_P(Replies, FastRules, ::testing::ValuesIn(kFastRules),
                         [](const ::testing::TestParamInfo<FastCase>& p) { return std::string(p.param.name); });

TEST_F(FastExchange, TheGapKeepsA49ByteBlockFromCompletingAt47) {
  // Two bytes that come 2 ms after the first 47: a gap of 3.65 ms waits for them,
  // a 1 ms gap (set too short for this line) would take the block at 47.
  AnswerAt({{0.040, 47}, {0.042, 2}});
  Bytes block;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, block), 0);
  EXPECT_EQ(block[48], 0x5A) << "the last byte of the 49 is in the block";

  rivo.SetFrameGap(1);
  block.clear();
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, block), 0);
  EXPECT_EQ(block[46], 0x5A);
  EXPECT_EQ(block[47], 0x00) << "a gap shorter than the line's pauses cuts the block short";
}

TEST_F(FastExchange, ALateReplyStillArrivingIsDrainedBeforeTheNextRequest) {
  // The first request's block starts 0.99 s after it, a byte per millisecond, and
  // the call gives up at 1 s; the second request is answered at once, in 0x55.
  rivo.SetDelaytime(1);
  int request = 0;
  port.on_write = [&](const Bytes&) {
    if (++request == 1) {
      port.StreamAfter(0.99, 0.001, 47, 0xAA);
    } else {
      port.ArriveAfter(0.005, Bytes(47, 0x55));
    }
  };
  Bytes block;
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, block), -1);
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, block), 0);
  EXPECT_EQ(block[0], 0x55);
  EXPECT_EQ(block[46], 0x55) << "no byte of the late block is in the reply";
  EXPECT_TRUE(port.Pending().empty());
}

TEST_F(FastExchange, ALineThatNeverGoesQuietGetsNoRequest) {
  rivo.SetDelaytime(1);
  port.StreamAfter(0, 0.001, 3000);
  Bytes block;
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, block), -1);
  EXPECT_TRUE(port.writes.empty()) << "a request into a busy line could be answered by anything";
  EXPECT_NE(rivo.LastError().find("never went quiet"), std::string::npos) << rivo.LastError();
  EXPECT_LT(time.clock.Now() - 1000.0, 1.0 + 0.06);
}

TEST_F(FastExchange, WaitsOnTheLineAndLetsTheHostRunAtLeastEvery50ms) {
  std::vector<double> pumps;
  host::SetMessagePump([&] { pumps.push_back(time.clock.Now()); });
  std::string text;
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), -1);
  ASSERT_GT(pumps.size(), 2u);
  for (size_t i = 1; i < pumps.size(); ++i) EXPECT_LE(pumps[i] - pumps[i - 1], 0.05 + 1e-9) << i;
  EXPECT_EQ(port.reads, 0) << "a silent line is waited on, not polled";
  for (double w : port.waits) EXPECT_LE(w, 0.05 + 1e-6);
}

struct LimitCase {
  int32_t delaytime;
  double reply_at;
  int32_t expected;
};

class FastLimits : public FastExchange, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FastLimits, AreThoseOfSeedTiming) {
  const LimitCase& c = GetParam();
  rivo.SetDelaytime(c.delaytime);
  AnswerAt({{c.reply_at, 30}});
  std::string text;
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), c.expected) << c.delaytime << " s, reply at " << c.reply_at;
}

// A limit of 0 or less still gives the line one pass wait (0.1 s for a record).
INSTANTIATE_TEST_SUITE_P(Delaytime, FastLimits,
                         ::testing::Values(LimitCase{2, 1.9, 0}, LimitCase{2, 2.1, -1}, LimitCase{0, 0.05, 0},
                                           LimitCase{0, 0.2, -1}, LimitCase{-3, 0.05, 0}));

TEST_F(FastExchange, AWriteThatTimesOutFailsAtOnceWithTheLinksError) {
  port.fail_write_errno = ETIMEDOUT;
  Bytes block;
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, block), -1);
  EXPECT_LT(time.clock.Now() - 1000.0, 0.1) << "nothing went out, so nothing is waited for";
  EXPECT_NE(rivo.LastError().find("CommWrite (WriteFile)"), std::string::npos) << rivo.LastError();
  port.fail_write_errno = 0;
  AnswerAt({{0.040, 49}});
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, block), 0) << "the port is still usable";
  EXPECT_EQ(rivo.LastError(), "");
}

TEST_F(ScriptedRivo, SeedTimingReportsAFailedWriteAfterItsTimeLimit) {
  port.fail_write_errno = ETIMEDOUT;
  Bytes block;
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, block), -1);
  EXPECT_GE(time.clock.Now() - 1000.0, 5.0) << "seed timing keeps its cycle";
  EXPECT_NE(rivo.LastError().find("CommWrite (WriteFile)"), std::string::npos) << rivo.LastError();
}

struct GapCase {
  const char* name;
  uint32_t baud;
  uint32_t latency_us;
  int32_t frame_gap;    // the property
  const char* env_gap;  // RIVO_COM7_GAP_MS, or nullptr
  double expected;      // seconds
};

class FrameGaps : public FastExchange, public ::testing::WithParamInterface<GapCase> {};

TEST_P(FrameGaps, EndTheReply) {
  const GapCase& c = GetParam();
  rivo.CloseComm(kPort);
  ASSERT_EQ(rivo.OpenComm(kPort, static_cast<int32_t>(c.baud)), 0);
  port.input_latency_us = c.latency_us;
  rivo.SetFrameGap(c.frame_gap);
  std::optional<ScopedEnv> env;
  if (c.env_gap) env.emplace("RIVO_COM7_GAP_MS", c.env_gap);
  AnswerAt({{0.010, 30}});
  std::string text;
  ASSERT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), 0);
  EXPECT_NEAR(SinceWrite(), 0.010 + c.expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameGaps,
                         ::testing::Values(GapCase{"Auto_9600", 9600, 0, 0, nullptr, 3.5 * 10 / 9600.0},
                                           GapCase{"Auto_115200", 115200, 0, 0, nullptr, 3.5 * 10 / 115200.0},
                                           GapCase{"Auto_14400", 14400, 0, 0, nullptr, 3.5 * 10 / 14400.0},
                                           GapCase{"Auto_USB_latency_wins", 115200, 4000, 0, nullptr, 0.004},
                                           GapCase{"Auto_slow_line_beats_latency", 1200, 4000, 0, nullptr,
                                                   3.5 * 10 / 1200.0},
                                           GapCase{"Property", 9600, 4000, 20, nullptr, 0.020},
                                           GapCase{"Environment", 9600, 0, 0, "12", 0.012},
                                           GapCase{"Property_over_environment", 9600, 0, 8, "12", 0.008},
                                           GapCase{"Negative_is_automatic", 9600, 0, -5, nullptr, 3.5 * 10 / 9600.0},
                                           GapCase{"Environment_not_a_number", 9600, 0, 0, "12ms", 3.5 * 10 / 9600.0}),
                         [](const ::testing::TestParamInfo<GapCase>& p) { return std::string(p.param.name); });

TEST_F(ScriptedRivo, TheEnvironmentSwitchesFastModeOnForOnePort) {
  // Back-to-back records: seed timing takes 60 bytes as a reply, fast mode does not.
  port.on_write = [&](const Bytes&) { port.ArriveAfter(0.01, Bytes(60, 0x5A)); };
  std::string text;
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), 0);
  {
    ScopedEnv other("RIVO_COM8_FAST", "1");
    ScopedEnv off("RIVO_COM7_FAST", "0");
    EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), 0) << "another port's switch, or 0, changes nothing";
  }
  ScopedEnv on("RIVO_COM7_FAST", "1");
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), -1);
  EXPECT_EQ(rivo.FastMode(), 0) << "the control's own property is not changed";
}

TEST_F(FastExchange, GetCurRecordTakesTheRecordAsSoonAsItIsWhole) {
  AnswerAt({{0.020, 30}});
  std::string text;
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), 0);
  EXPECT_LT(SinceWrite(), 0.5) << "no half-second look";
  AnswerAt({{0.020, 12}});
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), 12) << "the byte count of what came, as in seed timing";
  AnswerAt({});
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), -1);
}

}  // namespace
}  // namespace rivo::testkit
