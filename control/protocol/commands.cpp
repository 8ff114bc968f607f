/*
 * Defines the command table as constant descriptor rows and a list of row pointers that All hands
 * out as a span. Each command method passes its row to the exchange code, which reads the code,
 * data length N, pass wait, completion rule, reply lengths K and K2, last buffer index U and time
 * limit. GetOneRecordForCharger is a copy of GetOneRecord with only its name changed.
 */
#include "control/protocol/commands.h"

namespace rivo::protocol::commands {

namespace {
// Short names for the two rules most rows use, so the table's columns stay aligned.
constexpr Completion kCounted = Completion::Counted;
constexpr Completion kSingle = Completion::SingleRead;
}  // namespace

// clang-format off
//                                         method                    code  N  wait  rule     K   K2  U  limit
const CommandDescriptor GetMachineParms     {"GetMachineParms",       0x35, 0, 0.3, kCounted, 47, 49, 49, 0};
// Single read: done when one read brings exactly 13 bytes; U is -1 because this rule keeps no
// counted buffer, the reply being the bytes read and a 0 after them.
const CommandDescriptor SetMaxaddMoney      {"SetMaxaddMoney",        0x4F, 3, 0.2, kSingle,  13,  0, -1, 0};
// Counted: a 12-byte reply completes it, leaving indices 12 and 13 of the 14-byte buffer at zero.
const CommandDescriptor SetDayMaxmoney      {"SetDayMaxmoney",        0x4E, 3, 0.3, kCounted, 12,  0, 13, 0};
const CommandDescriptor SetLevelMoney       {"SetLevelMoney",         0x4D, 7, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor setCostIn           {"setCostIn",             0x4C, 2, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetPulseValue       {"SetPulseValue",         0x56, 2, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetOpenTest         {"SetOpenTest",           0xF4, 2, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetInfraredDistance {"SetInfraredDistance",   0xE6, 2, 0.3, kCounted, 15,  0, 15, 0};
const CommandDescriptor SetInfrared         {"SetInfrared",           0x48, 2, 0.3, kCounted, 13,  0, 12, 0};
const CommandDescriptor SetInfraredNoCard   {"SetInfraredNoCard",     0xE5, 1, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetChkFlowmeter     {"SetChkFlowmeter",       0xF5, 1, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetConsumerType     {"SetConsumerType",       0x45, 1, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetMachineWorkMode  {"SetMachineWorkMode",    0xE8, 1, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor RenMachineNum       {"RenMachineNum",         0x4B, 2, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor SetTime             {"SetTime",               0x43, 8, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor reStart             {"reStart",               0xF1, 0, 0.2, kSingle,  12,  0, -1, 0};
// Two accepted lengths: one read of exactly 12 or exactly 42 bytes completes it.
const CommandDescriptor ErasyFlash          {"ErasyFlash",            0x49, 3, 0.2, kSingle,  12, 42, -1, 0};
const CommandDescriptor RevertFactroy       {"RevertFactroy",         0xF2, 3, 0.2, kSingle,  12,  0, -1, 0};
const CommandDescriptor SetSpareShow        {"SetSpareShow",          0x55, 1, 0.3, kCounted, 12,  0, 11, 0};
const CommandDescriptor SetOneDisplay       {"SetOneDisplay",         0x44, 2, 0.2, kSingle,  12,  0, -1, 0};
// Send only: the frame goes out and nothing is read, so wait, K and U play no part.
const CommandDescriptor SetDisplay          {"SetDisplay",            0xE0, 2, 0.0, Completion::SendOnly, 0, 0, -1, 0};
const CommandDescriptor GetRecordCount      {"GetRecordCount",        0x36, 0, 0.3, kCounted, 22,  0, 22, 0};
// A shorter pass wait of 0.1 s; U 30 gives a 31-byte buffer, one byte more than a reply.
const CommandDescriptor GetOneRecord        {"GetOneRecord",          0x32, 3, 0.1, kCounted, 30,  0, 30, 0};
// The same exchange as GetOneRecord under its own name; only the reading of the reply differs.
const CommandDescriptor GetOneRecordForCharger = [] {
  // Copied during static initialization from the row defined above it in this file, so every field
  // but the name matches.
  CommandDescriptor d = GetOneRecord;
  d.method = "GetOneRecordForCharger";
  return d;
}();
const CommandDescriptor ForceGetrecord      {"ForceGetrecord",        0x37, 3, 0.1, kCounted, 30,  0, 30, 0};
// Not a cycle: one 0.5 s wait and one read of exactly 30 bytes (see GetCurRecord).
const CommandDescriptor GetCurRecord        {"GetCurRecord",          0x33, 0, 0.5, kSingle,  30,  0, -1, 0};
const CommandDescriptor DeloneRecord        {"DeloneRecord",          0x4A, 5, 0.3, kCounted, 12,  0, 12, 0};
// One 0.5 s wait per pass, then a single read of exactly 12 bytes.
const CommandDescriptor DelALLRecord        {"DelALLRecord",          0x38, 3, 0.5, kSingle,  12,  0, -1, 0};
// U 10 gives an 11-byte buffer: a 12-byte reply still completes it by count, but its last byte is
// not kept.
const CommandDescriptor ResetRecordFlags    {"ResetRecordFlags",      0xF3, 0, 0.3, kCounted, 12,  0, 10, 0};
const CommandDescriptor setUsersModal       {"setUsersModal",         0x53, 3, 0.2, kSingle,  12,  0, -1, 0};
const CommandDescriptor DownUsers           {"DownUsers",             0x51, 5, 0.3, kCounted, 12,  0, 12, 0};
const CommandDescriptor DelOneLoseCard      {"DelOneLoseCard",        0x52, 5, 0.3, kCounted, 12,  0, 12, 0};
// Emptying the list may take the machine a while: it always gets 10 seconds.
const CommandDescriptor DelAllLoseCard      {"DelAllLoseCard",        0x54, 3, 0.3, kCounted, 12,  0, 12, 10};
// clang-format on

namespace {
// A new row joins this list too; a test checks the list against the simulated line's.
// clang-format off
const CommandDescriptor* const kAll[] = {
    &GetMachineParms, &SetMaxaddMoney, &SetDayMaxmoney,   &SetLevelMoney,     &setCostIn,       &SetPulseValue,
    &SetOpenTest,     &SetInfraredDistance, &SetInfrared, &SetInfraredNoCard, &SetChkFlowmeter, &SetConsumerType,
    &SetMachineWorkMode, &RenMachineNum, &SetTime,        &reStart,           &ErasyFlash,      &RevertFactroy,
    &SetSpareShow,    &SetOneDisplay,  &SetDisplay,       &GetRecordCount,    &GetOneRecord,    &ForceGetrecord,
    &GetCurRecord,    &DeloneRecord,   &DelALLRecord,     &ResetRecordFlags,  &setUsersModal,   &DownUsers,
    &DelOneLoseCard,  &DelAllLoseCard,
};
// clang-format on
}  // namespace

// The array converts to a span over its pointers; both have static storage, so the span stays
// valid.
std::span<const CommandDescriptor* const> All() { return kAll; }

}  // namespace rivo::protocol::commands
