// How the parser cuts a stream into requests, rejected candidates and noise.
#include "sim/frame_parser.h"

#include <gtest/gtest.h>

#include "sim/frame.h"
#include "sim/frame_log.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim {
namespace {

using testing::Request;
using Kind = ParseEvent::Kind;

// Joins the parts in order, so a case can put noise, a cut-off frame and a whole frame into one
// stream.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes the frame by value so the shared constants stay intact; index must lie inside the frame
// because operator[] does no bounds check.
std::vector<uint8_t> Corrupt(std::vector<uint8_t> frame, std::size_t index, uint8_t value) {
  frame[index] = value;
  return frame;
}

// One event the parser must emit; an empty reason_part matches any reason, since find("") returns
// 0.
struct Expected {
  Kind kind;
  std::size_t length;
  std::string reason_part;  // a word the reason must contain
};

// One named stream and the events it must produce; pending is how many bytes the parser must still
// be holding once the whole input is fed.
struct ParserCase {
  std::string name;
  std::vector<uint8_t> input;
  std::vector<Expected> events;
  std::size_t pending = 0;
};

// A frame is 11 bytes plus its data: header 96 34 55 88 at 0..3, machine at 4, FF marker at 5,
// code at 6, length at 7, data, then XOR, sum and end byte 83.
const std::vector<uint8_t> kParms = Request(1, 0x35, {});                           // 11 bytes
const std::vector<uint8_t> kPulse = Request(11, 0x56, {0x01, 0x2C});                // 13 bytes
const std::vector<uint8_t> kTime = Request(1, 0x43, {0, 11, 12, 21, 14, 5, 9, 3});  // 19 bytes

// Corrupt indices follow the layout above: in kPulse byte 10 is the XOR and 11 the sum; in kParms
// byte 10 is the end byte, 5 the FF marker and 7 the length. With a bad marker or length, only the
// first 8 bytes, through the length byte, are rejected; the last 3 come out as skipped noise
// before the good frame. In HeaderPrefixWaits the 0x55 is skipped and 96 34 stay pending as a
// possible header start; in PartialFrameWaits all 15 of 19 bytes wait with no event.
std::vector<ParserCase> Cases() {
  return {
      {"OneFrame", kParms, {{Kind::kFrame, 11, ""}}},
      {"TwoFramesBackToBack", Concat({kPulse, kTime}), {{Kind::kFrame, 13, ""}, {Kind::kFrame, 19, ""}}},
      {"NoiseBeforeAFrame",
       Concat({{0x00, 0x96, 0x34, 0x12}, kParms}),
       {{Kind::kSkipped, 4, ""}, {Kind::kFrame, 11, ""}}},
      {"WrongXor", Corrupt(kPulse, 10, 0x2E), {{Kind::kRejected, 13, "XOR"}}},
      {"WrongSum", Corrupt(kPulse, 11, 0x5B), {{Kind::kRejected, 13, "sum"}}},
      {"WrongEndByte", Corrupt(kParms, 10, 0x84), {{Kind::kRejected, 11, "end byte"}}},
      {"UnknownCode", Request(1, 0x99, {}), {{Kind::kRejected, 11, "unknown command code 0x99"}}},
      {"LengthNotTheCodes", Request(1, 0x35, {0x01}), {{Kind::kRejected, 12, "GetMachineParms carries 0"}}},
      {"NoMarker",
       Concat({Corrupt(kParms, 5, 0x00), kParms}),
       {{Kind::kRejected, 8, "no FF"}, {Kind::kSkipped, 3, ""}, {Kind::kFrame, 11, ""}}},
      {"AbsurdLength",
       Concat({Corrupt(kParms, 7, 200), kParms}),
       {{Kind::kRejected, 8, "too large"}, {Kind::kSkipped, 3, ""}, {Kind::kFrame, 11, ""}}},
      // A request cut short does not swallow the request after it.
      {"TruncatedThenWhole",
       Concat({std::vector<uint8_t>(kPulse.begin(), kPulse.begin() + 9), kPulse}),
       {{Kind::kRejected, 9, "end byte"}, {Kind::kFrame, 13, ""}}},
      {"HeaderPrefixWaits", {0x55, 0x96, 0x34}, {{Kind::kSkipped, 1, ""}}, 2},
      {"PartialFrameWaits", std::vector<uint8_t>(kTime.begin(), kTime.begin() + 15), {}, 15},
  };
}

// Every case runs twice: once fed whole and once one byte at a time.
class FrameParserTest : public ::testing::TestWithParam<ParserCase> {};

// ASSERT on the count stops the test before the loop could index past either vector; reasons are
// matched by substring, not equality.
void ExpectEvents(const ParserCase& c, const std::vector<ParseEvent>& events, const FrameParser& parser) {
  ASSERT_EQ(events.size(), c.events.size()) << c.name;
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, c.events[i].kind) << c.name << " event " << i;
    EXPECT_EQ(events[i].bytes.size(), c.events[i].length) << c.name << " event " << i;
    EXPECT_NE(events[i].reason.find(c.events[i].reason_part), std::string::npos)
        << c.name << " event " << i << ": " << events[i].reason;
  }
  EXPECT_EQ(parser.Pending(), c.pending) << c.name;
}

// A single Feed call over the whole stream.
TEST_P(FrameParserTest, WholeInput) {
  FrameParser parser;
  std::vector<ParseEvent> events;
  parser.Feed(GetParam().input, events);
  ExpectEvents(GetParam(), events, parser);
}

// Both ways of feeding must give the same events and the same Pending count, so results do not
// depend on how reads split the stream.
TEST_P(FrameParserTest, ByteByByte) {
  FrameParser parser;
  std::vector<ParseEvent> events;
  for (uint8_t b : GetParam().input) parser.Feed(std::span<const uint8_t>(&b, 1), events);
  // Noise fed byte by byte arrives as several runs; merge them for the comparison.
  std::vector<ParseEvent> merged;
  // Only neighbouring kSkipped events are merged; every other event is moved over unchanged and e
  // is not used again.
  for (auto& e : events) {
    if (!merged.empty() && e.kind == Kind::kSkipped && merged.back().kind == Kind::kSkipped) {
      merged.back().bytes.insert(merged.back().bytes.end(), e.bytes.begin(), e.bytes.end());
    } else {
      merged.push_back(std::move(e));
    }
  }
  ExpectEvents(GetParam(), merged, parser);
}

// Each case's name becomes the test name, so names must be unique and made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Streams, FrameParserTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.name; });

// For an accepted frame the event carries the decoded machine, code and the data bytes between the
// length byte and the check bytes.
TEST(FrameParser, DeliversTheRequestFields) {
  FrameParser parser;
  std::vector<ParseEvent> events;
  parser.Feed(kTime, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frame.machine, 1);
  EXPECT_EQ(events[0].frame.code, 0x43);
  EXPECT_EQ(events[0].frame.data, (std::vector<uint8_t>{0, 11, 12, 21, 14, 5, 9, 3}));
}

// Ten bytes of a 19-byte frame produce no event, so Abandon must hand them back as one kRejected
// event and leave nothing pending. A second Abandon has nothing to give, and the single event
// after feeding kParms shows the parser starts clean.
TEST(FrameParser, AbandonGivesBackThePartialFrameAndStartsClean) {
  FrameParser parser;
  std::vector<ParseEvent> events;
  parser.Feed(std::vector<uint8_t>(kTime.begin(), kTime.begin() + 10), events);
  const auto abandoned = parser.Abandon();
  ASSERT_TRUE(abandoned.has_value());
  EXPECT_EQ(abandoned->kind, Kind::kRejected);
  EXPECT_EQ(abandoned->bytes, std::vector<uint8_t>(kTime.begin(), kTime.begin() + 10));
  EXPECT_EQ(parser.Pending(), 0u);
  EXPECT_FALSE(parser.Abandon().has_value());
  parser.Feed(kParms, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kFrame);
}

}  // namespace
}  // namespace rivo::sim
