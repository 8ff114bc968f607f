// The command table: one descriptor per device command. Adding a command takes
// a few more places than this table: the checklist is in README.md beside it.
#pragma once

#include <span>

#include "control/protocol/command_descriptor.h"

namespace rivo::protocol::commands {

extern const CommandDescriptor GetMachineParms;
// Operating parameters
extern const CommandDescriptor SetMaxaddMoney;
extern const CommandDescriptor SetDayMaxmoney;
extern const CommandDescriptor SetLevelMoney;
extern const CommandDescriptor setCostIn;
extern const CommandDescriptor SetPulseValue;
extern const CommandDescriptor SetOpenTest;
extern const CommandDescriptor SetInfraredDistance;
extern const CommandDescriptor SetInfrared;
extern const CommandDescriptor SetInfraredNoCard;
extern const CommandDescriptor SetChkFlowmeter;
extern const CommandDescriptor SetConsumerType;
extern const CommandDescriptor SetMachineWorkMode;
// Administration
extern const CommandDescriptor RenMachineNum;
extern const CommandDescriptor SetTime;
extern const CommandDescriptor reStart;
extern const CommandDescriptor ErasyFlash;
extern const CommandDescriptor RevertFactroy;
// Display
extern const CommandDescriptor SetSpareShow;
extern const CommandDescriptor SetOneDisplay;
extern const CommandDescriptor SetDisplay;
// Records
extern const CommandDescriptor GetRecordCount;
extern const CommandDescriptor GetOneRecord;
extern const CommandDescriptor GetOneRecordForCharger;  // GetOneRecord's exchange under its own name
extern const CommandDescriptor ForceGetrecord;
extern const CommandDescriptor GetCurRecord;
extern const CommandDescriptor DeloneRecord;
extern const CommandDescriptor DelALLRecord;
extern const CommandDescriptor ResetRecordFlags;
// User lists
extern const CommandDescriptor setUsersModal;
extern const CommandDescriptor DownUsers;
extern const CommandDescriptor DelOneLoseCard;
extern const CommandDescriptor DelAllLoseCard;

// Every row above, for checks that walk the whole table.
std::span<const CommandDescriptor* const> All();

}  // namespace rivo::protocol::commands
