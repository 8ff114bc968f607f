// Misbehaviour on demand: each fault's shape, and the same seed giving the same faults.
#include "sim/faults.h"

#include <gtest/gtest.h>

#include "sim/command_table.h"
#include "tests/sim/engine_fixture.h"

namespace rivo::sim::testing {
namespace {

// Reports a parse failure with its error text and then returns a default rule, so the calling test
// continues.
FaultRule Rule(const std::string& text) {
  std::string error;
  auto rule = ParseFaultRule(text, error);
  EXPECT_TRUE(rule.has_value()) << text << ": " << error;
  return rule.value_or(FaultRule{});
}

// Forms that are accepted: "kind=value", an optional machine list before a colon in the same
// syntax as --machines, and a bare kind, which takes the value 1.0.
TEST(FaultRuleParse, AcceptsWhatThePeopleType) {
  const FaultRule a = Rule("drop=0.25");
  EXPECT_TRUE(a.machines.empty());
  EXPECT_EQ(a.kind, FaultKind::kDrop);
  EXPECT_DOUBLE_EQ(a.value, 0.25);
  const FaultRule b = Rule("1-3,7:silent");
  EXPECT_EQ(b.machines, (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(b.kind, FaultKind::kSilent);
  EXPECT_EQ(Rule("echo").value, 1.0);
  EXPECT_EQ(Rule("vanish=40").value, 40.0);
  EXPECT_EQ(Rule("tail=0.1").kind, FaultKind::kTail);
  EXPECT_EQ(Rule("pause=0.2").kind, FaultKind::kPause);
  EXPECT_EQ(Rule("noise=0.3").kind, FaultKind::kNoise);
}

// Refusals cover a missing value, probabilities outside 0 to 1, a non-number, an unknown kind,
// machine 0, a reversed range, a vanish count that is zero or fractional, and NaN. Each one must
// also fill the error text.
TEST(FaultRuleParse, RefusesWithAReason) {
  for (const std::string text : {"", "drop", "drop=1.5", "drop=-0.1", "drop=x", "fall=0.2", "0:silent", "2-1:silent",
                                 "vanish=0", "vanish=2.5", "late=nan"}) {
    std::string error;
    EXPECT_FALSE(ParseFaultRule(text, error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// A rule for a machine wins for that machine even when a line rule comes after it: machine 2 gets
// 0.9 and machine 1 gets 0.1. A line-wide split still reaches machine 2. A line-wide vanish lands
// only on number 0, the device itself, and not on any machine.
TEST(FaultResolve, MachineRulesComeAfterLineRulesAndLineVanishStaysTheDevices) {
  const std::vector<FaultRule> rules{Rule("2:drop=0.9"), Rule("drop=0.1"), Rule("split=0.5"), Rule("vanish=9")};
  EXPECT_DOUBLE_EQ(ResolveFaults(rules, 2).drop, 0.9);
  EXPECT_DOUBLE_EQ(ResolveFaults(rules, 1).drop, 0.1);
  EXPECT_DOUBLE_EQ(ResolveFaults(rules, 2).split, 0.5);
  EXPECT_EQ(ResolveFaults(rules, 2).vanish_after, 0u);
  EXPECT_EQ(ResolveFaults(rules, 0).vanish_after, 9u);
}

// Each Run builds a new engine for a single GetRecordCount to machine 1 under one fault. log_ is
// not cleared between Runs in one test.
class FaultShapeTest : public EngineTest {
 protected:
  std::vector<Piece> Run(const std::string& fault, uint64_t seed = 1) {
    LineOptions o;
    o.machines = {1, 2};
    o.seed = seed;
    o.faults = {Rule(fault)};
    Make(o);
    return engine_->Receive(Request(1, code::kGetRecordCount, {}), Tick());
  }
  // The exact frame machine 1 sends back with no fault, with 11 zero data bytes, 22 bytes in all.
  const std::vector<uint8_t> reply_ = BuildFrame(1, code::kGetRecordCount, std::vector<uint8_t>(11, 0));
};

TEST_F(FaultShapeTest, NoFaultIsOneWholeReplyAfterTheAnswerDelay) {
  const auto pieces = Run("drop=0");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].bytes, reply_);
  // The 3 ms wait is the answer delay the engine uses when no --answer-delay-ms is given.
  EXPECT_EQ(pieces[0].wait, std::chrono::milliseconds(3));
}

TEST_F(FaultShapeTest, Silent) {
  EXPECT_TRUE(Run("1:silent").empty());
  // Nothing is sent, but the request is still logged, with the verdict kSilent.
  EXPECT_EQ(LastVerdict(), Verdict::kSilent);
  EXPECT_EQ(Ask(2, code::kGetRecordCount).size(), 22u);  // only machine 1 is silent
}

TEST_F(FaultShapeTest, DropLogsWhatWasLost) {
  EXPECT_TRUE(Run("drop=1").empty());
  const auto entries = log_.Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().verdict, Verdict::kDropped);
  // A dropped reply is logged in full, so the log shows what the client never got.
  EXPECT_EQ(entries.back().bytes, reply_);
}

TEST_F(FaultShapeTest, SplitKeepsTheBytesInPiecesWithGaps) {
  const auto pieces = Run("split=1");
  ASSERT_GE(pieces.size(), 2u);
  ASSERT_LE(pieces.size(), 4u);
  EXPECT_EQ(Replies(pieces), reply_);
  // Every piece after the first waits 150 ms, and the pieces joined again give the reply
  // unchanged.
  for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].wait, std::chrono::milliseconds(150));
}

TEST_F(FaultShapeTest, LateAddsTheLateDelay) {
  const auto pieces = Run("late=1");
  ASSERT_EQ(pieces.size(), 1u);
  // 1503 ms is the 1500 ms late delay added to the 3 ms answer delay.
  EXPECT_EQ(pieces[0].wait, std::chrono::milliseconds(1503));
}

TEST_F(FaultShapeTest, GarbageComesBeforeTheWholeReply) {
  const auto bytes = Replies(Run("garbage=1"));
  ASSERT_GT(bytes.size(), reply_.size());
  ASSERT_LE(bytes.size(), reply_.size() + 8);
  // The comparison runs from the end because the 1 to 8 garbage bytes come first and the reply is
  // the intact tail.
  EXPECT_TRUE(std::equal(reply_.rbegin(), reply_.rend(), bytes.rbegin()));
}

TEST_F(FaultShapeTest, ShortAndLong) {
  const auto short_reply = Replies(Run("short=1"));
  ASSERT_LT(short_reply.size(), reply_.size());
  // Short cuts 1 to 3 bytes off the end and keeps the start. Long keeps the whole reply and adds 1
  // to 3 bytes after it.
  ASSERT_GE(short_reply.size(), reply_.size() - 3);
  EXPECT_TRUE(std::equal(short_reply.begin(), short_reply.end(), reply_.begin()));
  const auto long_reply = Replies(Run("long=1"));
  ASSERT_GT(long_reply.size(), reply_.size());
  ASSERT_LE(long_reply.size(), reply_.size() + 3);
  EXPECT_TRUE(std::equal(reply_.begin(), reply_.end(), long_reply.begin()));
}

TEST_F(FaultShapeTest, PauseStopsTheReplyOnceForOneTo20Ms) {
  // Five seeds give different pause lengths. Each run must split the reply exactly once, and the
  // second piece must wait 1 to 20 ms.
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    const auto pieces = Run("pause=1", seed);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Replies(pieces), reply_);
    EXPECT_GE(pieces[1].wait, std::chrono::milliseconds(1));
    EXPECT_LE(pieces[1].wait, std::chrono::milliseconds(20));
  }
}

TEST_F(FaultShapeTest, TailComesOnlyAfterTheNextRequest) {
  const auto first = Replies(Run("tail=1"));
  ASSERT_LT(first.size(), reply_.size());
  ASSERT_GE(first.size(), reply_.size() - 3);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), reply_.begin()));
  // The next request brings the held bytes first, then its own (shortened) reply.
  const auto next = engine_->Receive(Request(2, code::kGetRecordCount, {}), Tick());
  ASSERT_GE(next.size(), 2u);
  // The held bytes go out at once, with zero wait, ahead of the new reply.
  EXPECT_EQ(next[0].wait, std::chrono::microseconds(0));
  EXPECT_TRUE(std::equal(next[0].bytes.begin(), next[0].bytes.end(),
                         reply_.end() - static_cast<std::ptrdiff_t>(next[0].bytes.size())));
  // The held bytes are exactly the ones the first reply was missing, so both parts together make
  // up the original reply.
  EXPECT_EQ(first.size() + next[0].bytes.size(), reply_.size());
}

TEST_F(FaultShapeTest, NoiseComesAsABurstAfterTheWholeReply) {
  const auto pieces = Run("noise=1");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].bytes, reply_);
  EXPECT_GE(pieces[1].bytes.size(), 1u);
  EXPECT_LE(pieces[1].bytes.size(), 20u);
  // The burst holds 1 to 20 bytes and follows the whole reply after 5 to 50 ms.
  EXPECT_GE(pieces[1].wait, std::chrono::milliseconds(5));
  EXPECT_LE(pieces[1].wait, std::chrono::milliseconds(50));
}

TEST_F(FaultShapeTest, EchoComesFirstAndAlsoForUnansweredFrames) {
  const auto pieces = Run("echo");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].kind, Verdict::kEcho);
  EXPECT_EQ(pieces[0].bytes, Request(1, code::kGetRecordCount, {}));
  EXPECT_EQ(pieces[1].bytes, reply_);
  // Machine 9 is not on the line, so the echo is the only piece.
  const auto nobody = engine_->Receive(Request(9, code::kGetRecordCount, {}), Tick());
  ASSERT_EQ(nobody.size(), 1u);
  EXPECT_EQ(nobody[0].kind, Verdict::kEcho);
}

// With vanish=3 the device still answers the third request. Only after it does Vanished turn true,
// and from then on nothing comes back.
TEST_F(FaultShapeTest, DeviceVanishesAfterNFramesAnsweringTheLast) {
  LineOptions o;
  o.faults = {Rule("vanish=3")};
  Make(o);
  EXPECT_EQ(Ask(1, code::kReStart).size(), 12u);
  EXPECT_EQ(Ask(1, code::kReStart).size(), 12u);
  EXPECT_FALSE(engine_->Vanished());
  EXPECT_EQ(Ask(1, code::kReStart).size(), 12u);
  EXPECT_TRUE(engine_->Vanished());
  EXPECT_TRUE(Ask(1, code::kReStart).empty());
}

// A vanish tied to one machine makes only that machine silent and logs kSilent. The other machine
// keeps answering and the device does not vanish.
TEST_F(FaultShapeTest, MachineVanishLeavesItSilentAfterNFrames) {
  LineOptions o;
  o.machines = {1, 2};
  o.faults = {Rule("1:vanish=2")};
  Make(o);
  EXPECT_EQ(Ask(1, code::kReStart).size(), 12u);
  EXPECT_EQ(Ask(1, code::kReStart).size(), 12u);
  EXPECT_TRUE(Ask(1, code::kReStart).empty());
  EXPECT_EQ(LastVerdict(), Verdict::kSilent);
  EXPECT_EQ(Ask(2, code::kReStart).size(), 12u);
  EXPECT_FALSE(engine_->Vanished());
}

// Everything a run sent, piece by piece, with its timing.
std::vector<std::string> Trace(uint64_t seed) {
  // 300 GetOneRecord requests, one second apart, with seven faults mixed. Each piece is recorded
  // with its wait, its bytes as hex and its note, followed by the times of dropped replies.
  LineOptions o;
  o.machines = {1, 2, 3};
  o.seed = seed;
  o.clock_start = CivilTime{2024, 1, 1, 0, 0, 0};
  for (const char* f : {"drop=0.2", "split=0.3", "late=0.2", "garbage=0.3", "short=0.1", "long=0.1", "echo=0.3"}) {
    o.faults.push_back(Rule(f));
  }
  FrameLog log;
  const std::chrono::steady_clock::time_point t0{};
  LineEngine engine(o, log, t0);
  std::vector<std::string> trace;
  for (int i = 0; i < 300; ++i) {
    // Cycles through machines 1, 2 and 3.
    const auto machine = static_cast<uint8_t>(1 + i % 3);
    for (const Piece& p :
         engine.Receive(Request(machine, code::kGetOneRecord, {0, 0, 0}), t0 + std::chrono::seconds(i))) {
      trace.push_back(std::to_string(p.wait.count()) + " " + ToHexText(p.bytes) + " " + p.note);
    }
  }
  for (const LogEntry& e : log.Entries()) {
    if (e.verdict == Verdict::kDropped) trace.push_back("dropped at " + std::to_string(e.time));
  }
  return trace;
}

// The same seed must replay the same trace exactly, and another seed must change it.
TEST(FaultReproducibility, SameSeedSameFaultsInTheSameOrder) {
  const auto first = Trace(42);
  EXPECT_EQ(first, Trace(42));
  EXPECT_NE(first, Trace(43));
}

}  // namespace
}  // namespace rivo::sim::testing
