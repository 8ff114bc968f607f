// The request of every command for one call each, byte for byte, from the worked
// examples: the table the scripted and the pseudo-terminal frame tests share.
#pragma once

#include <cstdint>
#include <functional>

#include "control/rivo.h"

namespace rivo::testkit {

// One command's request: a test runs call once on a port, then compares the bytes written against
// expected. The machine argument shows as the fifth byte, so GetMachineParms for 11 starts 96 34
// 55 88 0B, while SetDisplay for machine 7 still goes out with 00 there, the same frame as machine
// 0.
struct FrameCase {
  // Test name suffix given to both parameterised suites' name generators, so it must be unique in
  // the table and usable as a test name.
  const char* name;
  // Issues the command with the case's own arguments. Cases that read a reply declare their own
  // output variable inside the lambda, so no state is shared between cases. Both frame tests
  // ignore the returned code and look only at what was written.
  std::function<int32_t(CRivo&, int16_t port)> call;
  // Space-separated hex bytes, read with Hex. The scripted test needs the first write to equal
  // this exactly, while the pseudo-terminal test only checks that what arrived starts with it.
  // Numeric arguments appear high byte first: 300 as 01 2C, 65535 as FF FF, 4096 as 10 00.
  const char* expected;
};

// Sends one GUID to machine 1, by DelOneLoseCard when remove is set and by DownUsers otherwise.
// The two cases for 0x1A2B3C4D differ only in the command byte, 51 against 52. The GUID goes out
// as four bytes, high byte first: -1 as FF FF FF FF and 0xABCDEF as 00 AB CD EF.
inline int32_t Guid(CRivo& r, int16_t p, int32_t guid, bool remove) {
  return remove ? r.DelOneLoseCard(p, 1, guid) : r.DownUsers(p, 1, guid);
}

// clang-format off
inline const FrameCase kFrames[] = {
    {"GetMachineParms_11", [](CRivo& r, int16_t p) { Bytes b; return r.GetMachineParms(p, 11, b); },
     "96 34 55 88 0B FF 35 00 00 00 83"},
    {"SetPulseValue_300", [](CRivo& r, int16_t p) { return r.SetPulseValue(p, 11, 300); },
     "96 34 55 88 0B FF 56 02 01 2C 2D 5A 83"},
    {"SetMaxaddMoney_0", [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, 0); },
     "96 34 55 88 01 FF 4F 03 00 00 00 00 00 83"},
    {"SetMaxaddMoney_65535", [](CRivo& r, int16_t p) { return r.SetMaxaddMoney(p, 1, 65535); },
     "96 34 55 88 01 FF 4F 03 00 FF FF 00 FE 83"},
    {"SetDayMaxmoney_300", [](CRivo& r, int16_t p) { return r.SetDayMaxmoney(p, 1, 300); },
     "96 34 55 88 01 FF 4E 03 00 01 2C 2D 5A 83"},
    {"SetOpenTest_255", [](CRivo& r, int16_t p) { return r.SetOpenTest(p, 1, 255); },
     "96 34 55 88 01 FF F4 02 00 FF FF FE 83"},
    {"SetOpenTest_4096", [](CRivo& r, int16_t p) { return r.SetOpenTest(p, 1, 4096); },
     "96 34 55 88 01 FF F4 02 10 00 10 20 83"},
    {"SetLevelMoney_10_20_30", [](CRivo& r, int16_t p) { return r.SetLevelMoney(p, 1, 10, 20, 30); },
     "96 34 55 88 01 FF 4D 07 03 0A 14 1E F5 EB E1 FC FC 83"},
    {"setCostIn_12", [](CRivo& r, int16_t p) { return r.setCostIn(p, 1, 12); },
     "96 34 55 88 01 FF 4C 02 00 0C 0C 18 83"},
    {"SetInfrared_on", [](CRivo& r, int16_t p) { return r.SetInfrared(p, 1, 1); },
     "96 34 55 88 01 FF 48 02 00 01 01 02 83"},
    {"SetInfraredDistance_500", [](CRivo& r, int16_t p) { int32_t a = 0, b = 0; return r.SetInfraredDistance(p, 1, 500, a, b); },
     "96 34 55 88 01 FF E6 02 01 F4 F5 EA 83"},
    {"SetInfraredNoCard_1", [](CRivo& r, int16_t p) { return r.SetInfraredNoCard(p, 1, 1); },
     "96 34 55 88 01 FF E5 01 01 01 02 83"},
    {"SetChkFlowmeter_1", [](CRivo& r, int16_t p) { return r.SetChkFlowmeter(p, 1, 1); },
     "96 34 55 88 01 FF F5 01 01 01 02 83"},
    {"SetConsumerType_0", [](CRivo& r, int16_t p) { return r.SetConsumerType(p, 1, 0); },
     "96 34 55 88 01 FF 45 01 00 00 00 83"},
    {"SetMachineWorkMode_5", [](CRivo& r, int16_t p) { return r.SetMachineWorkMode(p, 1, 5); },
     "96 34 55 88 01 FF E8 01 05 05 0A 83"},
    {"RenMachineNum_11_to_12", [](CRivo& r, int16_t p) { return r.RenMachineNum(p, 11, 12); },
     "96 34 55 88 0B FF 4B 02 00 0C 0C 18 83"},
    {"reStart_1", [](CRivo& r, int16_t p) { return r.reStart(p, 1); }, "96 34 55 88 01 FF F1 00 00 00 83"},
    {"SetTime_2011_12_21", [](CRivo& r, int16_t p) {
       // The fields go out in argument order after a 00 byte: 11, 12, 21, 14, 5, 9, 3 become 0B 0C
       // 15 0E 05 09 03.
       uint8_t y = 11, mo = 12, d = 21, h = 14, mi = 5, s = 9, w = 3;
       return r.SetTime(p, 1, y, mo, d, h, mi, s, w);
     },
     "96 34 55 88 01 FF 43 08 00 0B 0C 15 0E 05 09 03 13 5E 83"},
    {"ErasyFlash_1", [](CRivo& r, int16_t p) { return r.ErasyFlash(p, 1); },
     "96 34 55 88 01 FF 49 03 EE 12 34 C8 FC 83"},
    {"RevertFactroy_1_first", [](CRivo& r, int16_t p) { return r.RevertFactroy(p, 1); },
     "96 34 55 88 01 FF F2 03 EE AB CD 88 EE 83"},
    {"SetSpareShow_1", [](CRivo& r, int16_t p) { return r.SetSpareShow(p, 1, 1); }, "96 34 55 88 01 FF 55 01 01 01 02 83"},
    {"SetSpareShow_2", [](CRivo& r, int16_t p) { return r.SetSpareShow(p, 1, 2); }, "96 34 55 88 01 FF 55 01 02 02 04 83"},
    {"SetOneDisplay_1", [](CRivo& r, int16_t p) { return r.SetOneDisplay(p, 1, 1); },
     "96 34 55 88 01 FF 44 02 00 01 01 02 83"},
    {"SetDisplay_2", [](CRivo& r, int16_t p) { return r.SetDisplay(p, 0, 2); }, "96 34 55 88 00 FF E0 02 00 02 02 04 83"},
    {"SetDisplay_machine7_broadcasts", [](CRivo& r, int16_t p) { return r.SetDisplay(p, 7, 2); },
     "96 34 55 88 00 FF E0 02 00 02 02 04 83"},
    {"GetRecordCount_1", [](CRivo& r, int16_t p) { Variant v; return r.GetRecordCount(p, 1, v); },
     "96 34 55 88 01 FF 36 00 00 00 83"},
    {"GetOneRecord_300", [](CRivo& r, int16_t p) { std::string s; return r.GetOneRecord(p, 1, 300, s); },
     "96 34 55 88 01 FF 32 03 00 01 2C 2D 5A 83"},
    {"GetOneRecordForCharger_300", [](CRivo& r, int16_t p) { std::string s; return r.GetOneRecordForCharger(p, 1, 300, s); },
     "96 34 55 88 01 FF 32 03 00 01 2C 2D 5A 83"},
    {"ForceGetrecord_300", [](CRivo& r, int16_t p) { std::string s; int32_t n = 300; return r.ForceGetrecord(p, 1, n, s); },
     "96 34 55 88 01 FF 37 03 00 01 2C 2D 5A 83"},
    {"GetCurRecord_1", [](CRivo& r, int16_t p) { std::string s; return r.GetCurRecord(p, 1, s); },
     "96 34 55 88 01 FF 33 00 00 00 83"},
    {"DeloneRecord_300", [](CRivo& r, int16_t p) { return r.DeloneRecord(p, 300, 1); },
     "96 34 55 88 01 FF 4A 05 00 01 2C FE D3 00 FE 83"},
    {"DelALLRecord_1", [](CRivo& r, int16_t p) { return r.DelALLRecord(p, 1); },
     "96 34 55 88 01 FF 38 03 EE 34 56 8C 04 83"},
    {"ResetRecordFlags_1", [](CRivo& r, int16_t p) { return r.ResetRecordFlags(p, 1); },
     "96 34 55 88 01 FF F3 00 00 00 83"},
    {"setUsersModal_black", [](CRivo& r, int16_t p) { return r.setUsersModal(p, 1, 1); },
     "96 34 55 88 01 FF 53 03 EE 01 FE 11 FE 83"},
    {"setUsersModal_white", [](CRivo& r, int16_t p) { return r.setUsersModal(p, 1, 2); },
     "96 34 55 88 01 FF 53 03 EE 02 FD 11 FE 83"},
    {"setUsersModal_0", [](CRivo& r, int16_t p) { return r.setUsersModal(p, 1, 0); },
     "96 34 55 88 01 FF 53 03 EE 00 FF 11 FE 83"},
    {"setUsersModal_255", [](CRivo& r, int16_t p) { return r.setUsersModal(p, 1, 255); },
     "96 34 55 88 01 FF 53 03 EE FF 00 11 FE 83"},
    {"DownUsers_1A2B3C4D", [](CRivo& r, int16_t p) { return Guid(r, p, 0x1A2B3C4D, false); },
     "96 34 55 88 01 FF 51 05 01 1A 2B 3C 4D 41 10 83"},
    {"DelOneLoseCard_1A2B3C4D", [](CRivo& r, int16_t p) { return Guid(r, p, 0x1A2B3C4D, true); },
     "96 34 55 88 01 FF 52 05 01 1A 2B 3C 4D 41 10 83"},
    {"DownUsers_0", [](CRivo& r, int16_t p) { return Guid(r, p, 0, false); },
     "96 34 55 88 01 FF 51 05 01 00 00 00 00 01 02 83"},
    {"DownUsers_minus1", [](CRivo& r, int16_t p) { return Guid(r, p, -1, false); },
     "96 34 55 88 01 FF 51 05 01 FF FF FF FF 01 FE 83"},
    {"DownUsers_ABCDEF", [](CRivo& r, int16_t p) { return Guid(r, p, 0xABCDEF, false); },
     "96 34 55 88 01 FF 51 05 01 00 AB CD EF 88 F0 83"},
    {"DelAllLoseCard_1", [](CRivo& r, int16_t p) { return r.DelAllLoseCard(p, 1); },
     "96 34 55 88 01 FF 54 03 EE 12 34 C8 FC 83"},
};
// clang-format on

}  // namespace rivo::testkit
