// Every command code a machine understands: the data length N of its request and the
// length K of the reply that the client waits for.
//
// A reply is built like a request frame, so a reply of K bytes carries K - 11 data
// bytes. Clients accept replies by length alone; a reply of any other length makes
// them wait until their time-out, which is why these lengths are exact.
//
//   code  client method                        N   reply K
//   0x32  GetOneRecord / GetOneRecordForCharger 3   30 (12 when the position holds no record)
//   0x33  GetCurRecord                          0   30 (12 when the store is empty)
//   0x35  GetMachineParms                       0   49 newer generation, 47 older
//   0x36  GetRecordCount                        0   22
//   0x37  ForceGetrecord                        3   30 (12 when the position holds no record)
//   0x38  DelALLRecord                          3   12
//   0x43  SetTime                               8   12
//   0x44  SetOneDisplay                         2   12
//   0x45  SetConsumerType                       1   12
//   0x48  SetInfrared                           2   13
//   0x49  ErasyFlash                            3   12 (clients also take 42; we send 12)
//   0x4A  DeloneRecord                          5   12
//   0x4B  RenMachineNum                         2   12
//   0x4C  setCostIn                             2   12
//   0x4D  SetLevelMoney                         7   12
//   0x4E  SetDayMaxmoney                        3   12
//   0x4F  SetMaxaddMoney                        3   13
//   0x51  DownUsers                             5   12
//   0x52  DelOneLoseCard                        5   12
//   0x53  setUsersModal                         3   12
//   0x54  DelAllLoseCard                        3   12
//   0x55  SetSpareShow                          1   12
//   0x56  SetPulseValue                         2   12
//   0xE0  SetDisplay                            2   none (a broadcast)
//   0xE5  SetInfraredNoCard                     1   12
//   0xE6  SetInfraredDistance                   2   15
//   0xE8  SetMachineWorkMode                    1   12
//   0xF1  reStart                               0   12
//   0xF2  RevertFactroy                         3   12
//   0xF3  ResetRecordFlags                      0   12
//   0xF4  SetOpenTest                           2   12
//   0xF5  SetChkFlowmeter                       1   12
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rivo::sim {

enum class Generation {
  kNew,  // "新版", device version 2.0: 49-byte parameter block
  kOld,  // "老版", device version 1.0: 47-byte parameter block
};

namespace code {
inline constexpr uint8_t kGetOneRecord = 0x32;
inline constexpr uint8_t kGetCurRecord = 0x33;
inline constexpr uint8_t kGetMachineParms = 0x35;
inline constexpr uint8_t kGetRecordCount = 0x36;
inline constexpr uint8_t kForceGetrecord = 0x37;
inline constexpr uint8_t kDelALLRecord = 0x38;
inline constexpr uint8_t kSetTime = 0x43;
inline constexpr uint8_t kSetOneDisplay = 0x44;
inline constexpr uint8_t kSetConsumerType = 0x45;
inline constexpr uint8_t kSetInfrared = 0x48;
inline constexpr uint8_t kErasyFlash = 0x49;
inline constexpr uint8_t kDeloneRecord = 0x4A;
inline constexpr uint8_t kRenMachineNum = 0x4B;
inline constexpr uint8_t kSetCostIn = 0x4C;
inline constexpr uint8_t kSetLevelMoney = 0x4D;
inline constexpr uint8_t kSetDayMaxmoney = 0x4E;
inline constexpr uint8_t kSetMaxaddMoney = 0x4F;
inline constexpr uint8_t kDownUsers = 0x51;
inline constexpr uint8_t kDelOneLoseCard = 0x52;
inline constexpr uint8_t kSetUsersModal = 0x53;
inline constexpr uint8_t kDelAllLoseCard = 0x54;
inline constexpr uint8_t kSetSpareShow = 0x55;
inline constexpr uint8_t kSetPulseValue = 0x56;
inline constexpr uint8_t kSetDisplay = 0xE0;
inline constexpr uint8_t kSetInfraredNoCard = 0xE5;
inline constexpr uint8_t kSetInfraredDistance = 0xE6;
inline constexpr uint8_t kSetMachineWorkMode = 0xE8;
inline constexpr uint8_t kReStart = 0xF1;
inline constexpr uint8_t kRevertFactroy = 0xF2;
inline constexpr uint8_t kResetRecordFlags = 0xF3;
inline constexpr uint8_t kSetOpenTest = 0xF4;
inline constexpr uint8_t kSetChkFlowmeter = 0xF5;
}  // namespace code

inline constexpr uint8_t kAckLength = 12;  // the plain acknowledgement
inline constexpr uint8_t kRecordReplyLength = 30;
inline constexpr uint8_t kCountReplyLength = 22;
inline constexpr uint8_t kNewParameterBlockLength = 49;
inline constexpr uint8_t kOldParameterBlockLength = 47;

struct CommandInfo {
  uint8_t code;
  std::string_view name;  // the client method that sends it
  uint8_t data_length;    // N of the request
  uint8_t reply_length;   // K; 0 for no reply; for 0x35 see ParameterBlockLength()
};

std::span<const CommandInfo> AllCommands();
const CommandInfo* FindCommand(uint8_t code);  // nullptr for an unknown code

uint8_t ParameterBlockLength(Generation generation);

}  // namespace rivo::sim
