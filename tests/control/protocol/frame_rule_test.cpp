// Replies read as frames (the frame check) on the scripted line and the virtual
// clock: a reply is whole when its own length byte says so, stray bytes before it
// are dropped, and a frame with wrong end or check bytes, or (once the port has
// shown where its replies carry the machine number) for another machine, is refused.
#include <string>
#include <vector>

#include "control/protocol/frame.h"
#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

constexpr uint8_t kRecordCode = 0x32;
constexpr uint8_t kParmsCode = 0x35;

// A record reply for `machine` whose leading number is `n`: a valid date, card 1000 + n.
Bytes RecordFrame(uint8_t machine, uint8_t n) {
  Bytes data(19, 0);
  data[2] = n;
  data[5] = static_cast<uint8_t>((1000 + n) >> 8);
  data[6] = static_cast<uint8_t>(1000 + n);
  data[7] = 26;
  data[8] = 3;
  data[9] = 12;
  return protocol::BuildFrame(machine, kRecordCode, data);
}

std::string RecordText(uint8_t n) {
  return std::to_string(n) + "|2026-03-12 00:00:00|0000" + std::to_string(1000 + n) + "|0.00|0";
}

class FrameRule : public ScriptedRivo {
 protected:
  // Every request is answered by the next of `replies`, `after` seconds later.
  void AnswerEach(std::vector<Bytes> replies, double after = 0.002) {
    port.on_write = [this, replies, after](const Bytes&) {
      if (next_ < replies.size()) port.ArriveAfter(after, replies[next_++]);
    };
  }
  int32_t Read(int machine, std::string& text) { return rivo.GetOneRecord(kPort, machine, 1, text); }

  size_t next_ = 0;
};

TEST_F(FrameRule, AFramedReplyIsWholeAtItsEndByteWithoutWaitingForAGap) {
  rivo.SetFastMode(1);
  Bytes block = protocol::BuildFrame(1, kParmsCode, Bytes(38, 0x11));
  ASSERT_EQ(block.size(), 49u);
  // The last two bytes come 20 ms after the first 47: far longer than the gap.
  double written_at = 0;
  port.on_write = [&](const Bytes&) {
    written_at = time.clock.Now();
    port.ArriveAfter(0.002, Bytes(block.begin(), block.begin() + 47));
    port.ArriveAfter(0.022, Bytes(block.begin() + 47, block.end()));
  };
  Bytes parms;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, parms), 0) << rivo.LastError();
  EXPECT_EQ(parms[48], 0x83) << "all 49 bytes are the reply";
  // Taken when its end byte came, not a gap later.
  EXPECT_NEAR(time.clock.Now() - written_at, 0.022, 0.0005);
}

TEST_F(FrameRule, StrayBytesBeforeTheHeaderAreDroppedOnceThePortIsKnownFramed) {
  rivo.SetFastMode(1);
  Bytes noisy = {0x13, 0x96, 0x00, 0x42};
  const Bytes frame = RecordFrame(1, 2);
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  AnswerEach({RecordFrame(1, 1), noisy});
  std::string text;
  ASSERT_EQ(Read(1, text), 0) << rivo.LastError();
  ASSERT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, RecordText(2));
}

TEST_F(FrameRule, ATailThatComesAfterTheNextRequestIsDroppedAndTheNextReplyReadRight) {
  rivo.SetFastMode(1);
  const Bytes cut = RecordFrame(1, 2);
  const Bytes tail(cut.end() - 2, cut.end());
  Bytes late_tail_then_reply = tail;
  const Bytes next = RecordFrame(1, 3);
  late_tail_then_reply.insert(late_tail_then_reply.end(), next.begin(), next.end());
  AnswerEach({RecordFrame(1, 1), Bytes(cut.begin(), cut.end() - 2), late_tail_then_reply});
  std::string text;
  ASSERT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(Read(1, text), -1) << "a reply without its end is no reply";
  ASSERT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, RecordText(3));
}

TEST_F(FrameRule, NoiseThatAddsUpToTheReplyLengthNeverCompletes) {
  rivo.SetFastMode(1);
  std::string text;
  AnswerEach({RecordFrame(1, 1)});
  ASSERT_EQ(Read(1, text), 0) << rivo.LastError();
  // 30 noise bytes, the length of a record reply, one every millisecond.
  port.on_write = [&](const Bytes&) { port.StreamAfter(0.001, 0.001, 30, 0x55); };
  text = "untouched";
  EXPECT_EQ(Read(1, text), -1);
  EXPECT_EQ(text, "untouched");
}

struct RefusalCase {
  const char* name;
  int fast;
  int frame_check;
  Bytes reply;
  const char* refusal;
};

Bytes Spoilt(Bytes frame, size_t index, uint8_t value) {
  frame[index] = value;
  return frame;
}

TEST_F(FrameRule, AFrameThatFailsItsChecksIsRefusedInEitherTiming) {
  const Bytes good = RecordFrame(1, 7);
  const RefusalCase cases[] = {
      {"fast, automatic: a check byte off", 1, 0, Spoilt(good, 27, good[27] ^ 0x01), "reply check bytes do not match"},
      {"fast, automatic: a data byte off", 1, 0, Spoilt(good, 12, good[12] ^ 0x40), "reply check bytes do not match"},
      {"fast, automatic: wrong end byte", 1, 0, Spoilt(good, 29, 0x00), "reply end byte 00, expected 83"},
      {"seed, on: a check byte off", 0, 1, Spoilt(good, 28, good[28] ^ 0x80), "reply check bytes do not match"},
      {"seed, automatic: wrong end byte", 0, 3, Spoilt(good, 29, 0x38), "reply end byte 38, expected 83"},
      {"fast, on: another command's length", 1, 1, protocol::BuildFrame(1, kRecordCode, Bytes(38, 0)),
       "reply length byte 38, expected 19"},
  };
  for (const RefusalCase& c : cases) {
    rivo.SetFastMode(c.fast);
    rivo.SetFrameCheck(c.frame_check);
    next_ = 0;
    AnswerEach({c.reply});
    std::string text = "untouched";
    EXPECT_EQ(Read(1, text), -1) << c.name;
    EXPECT_EQ(text, "untouched") << c.name;
    EXPECT_NE(rivo.LastError().find(std::string("(refused: ") + c.refusal + ")"), std::string::npos)
        << c.name << ": " << rivo.LastError();
  }
}

TEST_F(FrameRule, SeedTimingWithoutTheCheckTakesAReplyByItsLengthAsBefore) {
  const Bytes good = RecordFrame(1, 7);
  AnswerEach({Spoilt(good, 27, good[27] ^ 0x01)});
  std::string text;
  EXPECT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, RecordText(7));
}

TEST_F(FrameRule, TheMachineNumberIsCheckedOnceThePortsRepliesHaveShownWhereItIs) {
  rivo.SetFastMode(1);
  // Once machines 1 and 2 have both answered with their numbers at index 4, a
  // reply to machine 1 carrying 9 there is refused.
  AnswerEach({RecordFrame(1, 2), RecordFrame(2, 3), RecordFrame(9, 4), RecordFrame(1, 5)});
  std::string text;
  EXPECT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(Read(2, text), 0) << rivo.LastError();
  EXPECT_EQ(Read(1, text), -1);
  EXPECT_NE(rivo.LastError().find("(refused: reply from machine 9, expected 1)"), std::string::npos)
      << rivo.LastError();
  EXPECT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, RecordText(5));
}

TEST_F(FrameRule, APortWhoseRepliesDoNotCarryTheMachineThereIsNeverRefusedForIt) {
  rivo.SetFastMode(1);
  // No Part fixes where a reply carries the machine number.
  AnswerEach({RecordFrame(9, 1), RecordFrame(9, 2), RecordFrame(9, 3)});
  std::string text;
  EXPECT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(Read(2, text), 0) << rivo.LastError();
  EXPECT_EQ(Read(1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, RecordText(3));
}

TEST_F(FrameRule, AFrameCheckOutsideItsRangeIsRefusedAndChangesNothing) {
  rivo.SetFrameCheck(1);
  for (int bad : {-1, 4, 99}) {
    rivo.SetFrameCheck(bad);
    EXPECT_EQ(rivo.FrameCheck(), 1);
    EXPECT_NE(rivo.LastError().find("FrameCheck " + std::to_string(bad) + " is outside 0..3"), std::string::npos)
        << rivo.LastError();
  }
  EXPECT_TRUE(port.writes.empty());
}

}  // namespace
}  // namespace rivo::testkit
