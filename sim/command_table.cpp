/*
 * Keeps the command table as one constant array and answers lookups on it. The frame parser checks
 * each request's code and data length through FindCommand. The parameter block's reply length
 * differs by generation, so it comes from ParameterBlockLength.
 */
#include "sim/command_table.h"

#include <array>

namespace rivo::sim {
namespace {

// The declared size must equal the number of entries: a shorter list would leave value-initialised
// entries with code 0, and FindCommand(0) would find them. The literal lengths 13 and 15 fit none
// of the named constants.
constexpr std::array<CommandInfo, 32> kCommands{{
    {code::kGetOneRecord, "GetOneRecord", 3, kRecordReplyLength},
    {code::kGetCurRecord, "GetCurRecord", 0, kRecordReplyLength},
    {code::kGetMachineParms, "GetMachineParms", 0, kNewParameterBlockLength},
    {code::kGetRecordCount, "GetRecordCount", 0, kCountReplyLength},
    {code::kForceGetrecord, "ForceGetrecord", 3, kRecordReplyLength},
    {code::kDelALLRecord, "DelALLRecord", 3, kAckLength},
    {code::kSetTime, "SetTime", 8, kAckLength},
    {code::kSetOneDisplay, "SetOneDisplay", 2, kAckLength},
    {code::kSetConsumerType, "SetConsumerType", 1, kAckLength},
    {code::kSetInfrared, "SetInfrared", 2, 13},
    {code::kErasyFlash, "ErasyFlash", 3, kAckLength},
    {code::kDeloneRecord, "DeloneRecord", 5, kAckLength},
    {code::kRenMachineNum, "RenMachineNum", 2, kAckLength},
    {code::kSetCostIn, "setCostIn", 2, kAckLength},
    {code::kSetLevelMoney, "SetLevelMoney", 7, kAckLength},
    {code::kSetDayMaxmoney, "SetDayMaxmoney", 3, kAckLength},
    {code::kSetMaxaddMoney, "SetMaxaddMoney", 3, 13},
    {code::kDownUsers, "DownUsers", 5, kAckLength},
    {code::kDelOneLoseCard, "DelOneLoseCard", 5, kAckLength},
    {code::kSetUsersModal, "setUsersModal", 3, kAckLength},
    {code::kDelAllLoseCard, "DelAllLoseCard", 3, kAckLength},
    {code::kSetSpareShow, "SetSpareShow", 1, kAckLength},
    {code::kSetPulseValue, "SetPulseValue", 2, kAckLength},
    {code::kSetDisplay, "SetDisplay", 2, 0},
    {code::kSetInfraredNoCard, "SetInfraredNoCard", 1, kAckLength},
    {code::kSetInfraredDistance, "SetInfraredDistance", 2, 15},
    {code::kSetMachineWorkMode, "SetMachineWorkMode", 1, kAckLength},
    {code::kReStart, "reStart", 0, kAckLength},
    {code::kRevertFactroy, "RevertFactroy", 3, kAckLength},
    {code::kResetRecordFlags, "ResetRecordFlags", 0, kAckLength},
    {code::kSetOpenTest, "SetOpenTest", 2, kAckLength},
    {code::kSetChkFlowmeter, "SetChkFlowmeter", 1, kAckLength},
}};

}  // namespace

std::span<const CommandInfo> AllCommands() { return kCommands; }

// A linear scan of the 32 entries; the returned pointer refers to the static table, so it stays
// valid for the whole run.
const CommandInfo* FindCommand(uint8_t c) {
  for (const CommandInfo& info : kCommands) {
    if (info.code == c) return &info;
  }
  return nullptr;
}

// The table's GetMachineParms entry carries only the newer length; this gives the length for
// either generation, e.g. 47 for kOld.
uint8_t ParameterBlockLength(Generation generation) {
  return generation == Generation::kNew ? kNewParameterBlockLength : kOldParameterBlockLength;
}

}  // namespace rivo::sim
