// Echo suppression: a two-wire adapter hands the request back before the reply.
// With the setting on, a leading exact copy of the request is dropped in either
// timing; anything else that comes first is the reply's.
#include <string>
#include <vector>

#include "control/protocol/echo_filter.h"
#include "control/records/record_text.h"
#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

enum class Echo { None, Whole, Split, Altered };

struct EchoCase {
  const char* name;
  bool fast;
  bool suppress;
  Echo echo;
  int32_t expected;
};

class EchoSuppression : public ScriptedRivo, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoSuppression, DropsOnlyAnExactLeadingCopy) {
  const EchoCase& c = GetParam();
  rivo.SetFastMode(c.fast ? 1 : 0);
  rivo.SetEchoSuppress(c.suppress ? 1 : 0);
  Bytes record = Reply(30, 0x00);
  record[9] = 0x01;  // leading number 300
  record[10] = 0x2C;
  record[14] = 0x07;  // card 7
  port.on_write = [&](const Bytes& frame) {
    Bytes echo = frame;
    if (c.echo == Echo::Altered) echo[4] ^= 0x01;  // another machine's number: not our request
    switch (c.echo) {
      case Echo::None: break;
      case Echo::Whole:
      case Echo::Altered: port.ArriveAfter(0.001, echo); break;
      case Echo::Split:
        port.ArriveAfter(0.001, Bytes(echo.begin(), echo.begin() + 5));
        port.ArriveAfter(0.002, Bytes(echo.begin() + 5, echo.end()));
        break;
    }
    port.ArriveAfter(0.020, record);
  };
  std::string text;
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), c.expected);
  if (c.expected == 0) {
    // The decoded record is the machine's, with no byte of the echo in it.
    Bytes buffer = record;
    buffer.push_back(0);  // the reply buffer holds indices 0..30
    EXPECT_EQ(text, records::StandardRecordText(buffer)) << c.name;
  }
}

// 14 bytes of request before a 30-byte record make 44: no multiple of 30, and not 30.
const EchoCase kEchoCases[] = {
    {"Seed_no_echo", false, true, Echo::None, 0},
    {"Seed_echo_dropped", false, true, Echo::Whole, 0},
    {"Seed_echo_in_two_pieces_dropped", false, true, Echo::Split, 0},
    {"Seed_echo_counted_when_off", false, false, Echo::Whole, -1},
    {"Seed_altered_copy_is_reply_bytes", false, true, Echo::Altered, -1},
    {"Fast_no_echo", true, true, Echo::None, 0},
    {"Fast_echo_dropped", true, true, Echo::Whole, 0},
    {"Fast_echo_in_two_pieces_dropped", true, true, Echo::Split, 0},
    {"Fast_echo_counted_when_off", true, false, Echo::Whole, -1},
    {"Fast_altered_copy_is_reply_bytes", true, true, Echo::Altered, -1},
};

INSTANTIATE_TEST_SUITE_P(Lines, EchoSuppression, ::testing::ValuesIn(kEchoCases),
                         [](const ::testing::TestParamInfo<EchoCase>& p) { return std::string(p.param.name); });

TEST_F(ScriptedRivo, EchoSuppressionServesTheSingleReadRule) {
  // SetMaxaddMoney takes one read of exactly 13 bytes; echo and reply come together.
  rivo.SetEchoSuppress(1);
  port.on_write = [&](const Bytes& frame) {
    Bytes line = frame;
    const Bytes reply = Reply(13);
    line.insert(line.end(), reply.begin(), reply.end());
    port.ScriptReads({line});
  };
  EXPECT_EQ(rivo.SetMaxaddMoney(kPort, 1, 100), 0);
  rivo.SetEchoSuppress(0);
  EXPECT_EQ(rivo.SetMaxaddMoney(kPort, 1, 100), -1);
}

TEST(EchoFilter, HoldsBackAPrefixUntilItKnows) {
  const Bytes request{0x96, 0x34, 0x55, 0x88, 0x01};
  protocol::EchoFilter filter(&request);
  Bytes out;
  const uint8_t head[] = {0x96, 0x34};
  filter.Feed(head, 2, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(filter.Settled()) << "two bytes of the request could still be its copy";
  const uint8_t rest[] = {0x55, 0x77};
  filter.Feed(rest, 2, out);
  EXPECT_TRUE(filter.Settled());
  EXPECT_EQ(out, (Bytes{0x96, 0x34, 0x55, 0x77})) << "held bytes are let through once they prove not a copy";
  filter.Feed(request.data(), request.size(), out);
  EXPECT_EQ(out.size(), 9u) << "only a leading copy is dropped";
}

}  // namespace
}  // namespace rivo::testkit
