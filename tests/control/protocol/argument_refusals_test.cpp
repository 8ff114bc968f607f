// An argument the frame cannot carry is refused: -1, nothing on the line, and
// LastError names the argument, its value and its range.
#include <functional>

#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

// One call that must be refused: name becomes the test's suffix, call runs a CRivo member on the
// given port and returns its result, and mentions is text that LastError must contain.
struct Refusal {
  const char* name;
  std::function<int32_t(CRivo&, int16_t)> call;
  const char* mentions;  // LastError must name the argument and its value
};

// Combines ScriptedRivo's scripted port and control with one Refusal per instantiation.
class ArgumentRefusals : public ScriptedRivo, public ::testing::WithParamInterface<Refusal> {};

// A reply is scripted so that a request that did go out could be answered. The empty write list is
// therefore what shows that the call stopped before the line, and the ".." check asks LastError to
// give the allowed range as well as the value.
TEST_P(ArgumentRefusals, SendNothing) {
  const Refusal& c = GetParam();
  AnswerWith({Reply(64)});
  EXPECT_EQ(c.call(rivo, kPort), -1);
  EXPECT_TRUE(port.writes.empty()) << "sent " << LastFrameHex();
  EXPECT_NE(rivo.LastError().find(c.mentions), std::string::npos) << rivo.LastError();
  EXPECT_NE(rivo.LastError().find(".."), std::string::npos) << "the range is named: " << rivo.LastError();
}

// clang-format off
const Refusal kRefusals[] = {
    {"SetMaxaddMoney_65536", [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, 65536); }, "Maxmoney 65536"},
    {"SetMaxaddMoney_minus1", [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, -1); }, "Maxmoney -1"},
    {"SetDayMaxmoney_70000", [](CRivo& r, int16_t p) { return r.SetDayMaxmoney(p, 1, 70000); }, "Maxmoney 70000"},
    {"SetPulseValue_minus1", [](CRivo& r, int16_t p) { return r.SetPulseValue(p, 1, -1); }, "nValue -1"},
    {"SetOpenTest_65536", [](CRivo& r, int16_t p) { return r.SetOpenTest(p, 1, 65536); }, "nTime 65536"},
    {"SetInfrared_256", [](CRivo& r, int16_t p) { return r.SetInfrared(p, 1, 256); }, "onoFF 256"},
    {"SetInfraredNoCard_minus1", [](CRivo& r, int16_t p) { return r.SetInfraredNoCard(p, 1, -1); }, "onoFF -1"},
    {"SetChkFlowmeter_300", [](CRivo& r, int16_t p) { return r.SetChkFlowmeter(p, 1, 300); }, "Flags 300"},
    {"SetMachineWorkMode_256", [](CRivo& r, int16_t p) { return r.SetMachineWorkMode(p, 1, 256); }, "worktype 256"},
    {"SetSpareShow_256", [](CRivo& r, int16_t p) { return r.SetSpareShow(p, 1, 256); }, "nType 256"},
    {"SetDisplay_mode_256", [](CRivo& r, int16_t p) { return r.SetDisplay(p, 1, 256); }, "viewModal 256"},
    {"ErasyFlash_machine_300", [](CRivo& r, int16_t p) { return r.ErasyFlash(p, 300); }, "machine number 300"},
    {"GetMachineParms_machine_minus1", [](CRivo& r, int16_t p) { Bytes b; return r.GetMachineParms(p, -1, b); },
     "machine number -1"},
    {"GetOneRecord_position_minus1", [](CRivo& r, int16_t p) { std::string s; return r.GetOneRecord(p, 1, -1, s); },
     "PlaceNum -1"},
    {"GetOneRecord_position_2_pow_24", [](CRivo& r, int16_t p) { std::string s; return r.GetOneRecord(p, 1, 16777216, s); },
     "PlaceNum 16777216"},
    {"ForceGetrecord_position_minus5", [](CRivo& r, int16_t p) { std::string s; int32_t n = -5; return r.ForceGetrecord(p, 1, n, s); },
     "PlaceNum -5"},
    {"DeloneRecord_65836_would_delete_300", [](CRivo& r, int16_t p) { return r.DeloneRecord(p, 65836, 1); },
     "lpRecordPlace 65836"},
    {"DeloneRecord_minus1", [](CRivo& r, int16_t p) { return r.DeloneRecord(p, -1, 1); }, "lpRecordPlace -1"},
    {"DownUsers_machine_256", [](CRivo& r, int16_t p) { int32_t g = 1; return r.DownUsers(p, 256, g); }, "machine number 256"},
    {"GetCurRecord_machine_999", [](CRivo& r, int16_t p) { std::string s; return r.GetCurRecord(p, 999, s); },
     "machine number 999"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Refused, ArgumentRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& tp) { return std::string(tp.param.name); });

using FieldLimits = ScriptedRivo;

// Values at the top of each field pass the checks and are written, which shows the limits in
// kRefusals are exact.
TEST_F(FieldLimits, EdgeValuesAreSent) {
  // The last value each field can carry goes out; one past it does not.
  std::string record;
  // There is no reply, so the result is -1. The single write shows this comes from the silent
  // machine, not from a refusal. 16777215 is 2^24 - 1, the largest PlaceNum; 16777216 is refused
  // above.
  EXPECT_EQ(rivo.GetOneRecord(kPort, 255, 16777215, record), -1);  // silent machine, but sent
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(ToHex(port.writes[0]), "96 34 55 88 FF FF 32 03 FF FF FF FF FC 83");
  // 65535 is the largest lpRecordPlace that is sent. 65836 is refused above because cut to 16 bits
  // it would become 300 (65836 - 65536).
  EXPECT_EQ(rivo.DeloneRecord(kPort, 65535, 0), -1);
  EXPECT_EQ(ToHex(port.writes[1]), ToHex(Hex("96 34 55 88 00 FF 4A 05 00 FF FF 00 00 00 FE 83")));
}

}  // namespace
}  // namespace rivo::testkit
