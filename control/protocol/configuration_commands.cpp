// The parameter query and the operating-parameter, administration and display
// commands: each is its descriptor, its argument ranges and its data bytes.
#include "control/protocol/commands.h"
#include "control/protocol/field_encoding.h"
#include "control/protocol/frame.h"
#include "control/rivo.h"
#include "control/serial/comm.h"

namespace rivo {

using protocol::BigEndian;
using protocol::Join;
namespace cmd = protocol::commands;

namespace {
constexpr int64_t kByteMax = 255;
constexpr int64_t kWordMax = 65535;
}  // namespace

int32_t CRivo::GetMachineParms(int16_t nPort, int32_t lpMachineNum, Bytes& strParm) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  const int32_t r = Run(cmd::GetMachineParms, nPort, lpMachineNum, {}, reply);
  if (r == 0) strParm = reply;
  return r;
}

// --- Operating parameters ----------------------------------------------------

int32_t CRivo::SetMaxaddMoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney) {
  if (!MachineOk(lpMachineNum) || !InRange("Maxmoney", Maxmoney, 0, kWordMax)) return -1;
  Bytes reply;
  return Run(cmd::SetMaxaddMoney, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(Maxmoney), 3), reply);
}

int32_t CRivo::SetDayMaxmoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney) {
  if (!MachineOk(lpMachineNum) || !InRange("Maxmoney", Maxmoney, 0, kWordMax)) return -1;
  Bytes reply;
  return Run(cmd::SetDayMaxmoney, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(Maxmoney), 3), reply);
}

int32_t CRivo::SetLevelMoney(int16_t nPort, int32_t lpMachineNum, uint8_t AlevelMoney, uint8_t BlevelMoney,
                             uint8_t ClevelMoney) {
  if (!MachineOk(lpMachineNum)) return -1;
  const Bytes data{0x03,
                   AlevelMoney,
                   BlevelMoney,
                   ClevelMoney,
                   static_cast<uint8_t>(255 - AlevelMoney),
                   static_cast<uint8_t>(255 - BlevelMoney),
                   static_cast<uint8_t>(255 - ClevelMoney)};
  Bytes reply;
  return Run(cmd::SetLevelMoney, nPort, lpMachineNum, data, reply);
}

int32_t CRivo::setCostIn(int16_t nPort, int32_t lpMachineNum, uint8_t nSecond) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::setCostIn, nPort, lpMachineNum, {0x00, nSecond}, reply);
}

int32_t CRivo::SetPulseValue(int16_t nPort, int32_t lpMachineNum, int32_t nValue) {
  if (!MachineOk(lpMachineNum) || !InRange("nValue", nValue, 0, kWordMax)) return -1;
  Bytes reply;
  return Run(cmd::SetPulseValue, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(nValue), 2), reply);
}

int32_t CRivo::SetOpenTest(int16_t nPort, int32_t lpMachineNum, int32_t nTime) {
  if (!MachineOk(lpMachineNum) || !InRange("nTime", nTime, 0, kWordMax)) return -1;
  Bytes reply;
  return Run(cmd::SetOpenTest, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(nTime), 2), reply);
}

int32_t CRivo::SetInfraredDistance(int16_t nPort, int32_t lpMachineNum, int32_t lpValue, int32_t& rtnValue,
                                   int32_t& maxValue) {
  if (!MachineOk(lpMachineNum) || !InRange("lpValue", lpValue, 0, kWordMax)) return -1;
  Bytes reply;
  const int32_t r =
      Run(cmd::SetInfraredDistance, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(lpValue), 2), reply);
  if (r == 0) {
    rtnValue = static_cast<int32_t>(protocol::ReadBigEndian(reply, 8, 2));
    maxValue = static_cast<int32_t>(protocol::ReadBigEndian(reply, 10, 2));
  }
  return r;
}

// The one-byte switches and modes share their shape: a byte argument, one data byte
// (or 00 and the byte).
int32_t CRivo::SetInfrared(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  if (!MachineOk(lpMachineNum) || !InRange("onoFF", onoFF, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetInfrared, nPort, lpMachineNum, {0x00, static_cast<uint8_t>(onoFF)}, reply);
}

int32_t CRivo::SetInfraredNoCard(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  if (!MachineOk(lpMachineNum) || !InRange("onoFF", onoFF, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetInfraredNoCard, nPort, lpMachineNum, {static_cast<uint8_t>(onoFF)}, reply);
}

int32_t CRivo::SetChkFlowmeter(int16_t nPort, int32_t lpMachineNum, int32_t Flags) {
  if (!MachineOk(lpMachineNum) || !InRange("Flags", Flags, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetChkFlowmeter, nPort, lpMachineNum, {static_cast<uint8_t>(Flags)}, reply);
}

int32_t CRivo::SetConsumerType(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  if (!MachineOk(lpMachineNum) || !InRange("onoFF", onoFF, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetConsumerType, nPort, lpMachineNum, {static_cast<uint8_t>(onoFF)}, reply);
}

int32_t CRivo::SetMachineWorkMode(int16_t nPort, int32_t lpMachineNum, int32_t worktype) {
  if (!MachineOk(lpMachineNum) || !InRange("worktype", worktype, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetMachineWorkMode, nPort, lpMachineNum, {static_cast<uint8_t>(worktype)}, reply);
}

// --- Administration ----------------------------------------------------------

int32_t CRivo::RenMachineNum(int16_t nPort, int32_t lpMachineNum, uint8_t nMachineNum) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::RenMachineNum, nPort, lpMachineNum, {0x00, nMachineNum}, reply);
}

int32_t CRivo::SetTime(int16_t nPort, int16_t lpMachineNum, uint8_t& nYear, uint8_t& nMonth, uint8_t& nDay,
                       uint8_t& nHour, uint8_t& nMin, uint8_t& nSecond, uint8_t& nWeek) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::SetTime, nPort, lpMachineNum, {0x00, nYear, nMonth, nDay, nHour, nMin, nSecond, nWeek}, reply);
}

int32_t CRivo::reStart(int16_t nPort, int32_t lpMachineNum) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::reStart, nPort, lpMachineNum, {}, reply);
}

int32_t CRivo::ErasyFlash(int16_t nPort, int32_t lpMachineNum) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::ErasyFlash, nPort, lpMachineNum, {0xEE, 0x12, 0x34}, reply);
}

int32_t CRivo::RevertFactroy(int16_t nPort, int32_t lpMachineNum) {
  if (!MachineOk(lpMachineNum)) return -1;
  // The factory reset's own answer does not decide the result: the erase does, and
  // the restart is sent whatever happened before it.
  Bytes reply;
  Run(cmd::RevertFactroy, nPort, lpMachineNum, {0xEE, 0xAB, 0xCD}, reply);
  const int32_t erased = ErasyFlash(nPort, lpMachineNum);
  const std::string erase_error = LastError();
  reStart(nPort, lpMachineNum);
  if (erased == 0)
    Succeed();
  else
    Fail(erase_error);
  return erased;
}

// --- Display -----------------------------------------------------------------

int32_t CRivo::SetSpareShow(int16_t nPort, int32_t lpMachineNum, int32_t nType) {
  if (!MachineOk(lpMachineNum) || !InRange("nType", nType, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetSpareShow, nPort, lpMachineNum, {static_cast<uint8_t>(nType)}, reply);
}

int32_t CRivo::SetOneDisplay(int16_t nPort, int32_t lpMachineNum, int32_t viewModal) {
  if (!MachineOk(lpMachineNum) || !InRange("viewModal", viewModal, 0, kByteMax)) return -1;
  Bytes reply;
  return Run(cmd::SetOneDisplay, nPort, lpMachineNum, {0x00, static_cast<uint8_t>(viewModal)}, reply);
}

int32_t CRivo::SetDisplay(int16_t nPort, int32_t /*lpMachineNum: a broadcast reaches every machine*/,
                          int32_t viewModal) {
  if (!InRange("viewModal", viewModal, 0, kByteMax)) return -1;
  const Bytes frame = protocol::BuildFrame(0, cmd::SetDisplay.code, {0x00, static_cast<uint8_t>(viewModal)});
  const int32_t written = protocol::SendRequest(nPort, frame, work_);
  if (written != static_cast<int32_t>(frame.size())) {
    std::string text;
    serial::CommGetError(text);
    Fail("SetDisplay: the frame could not be written on port " + std::to_string(nPort) + " (" + text + ")");
    return -1;
  }
  Succeed();
  return 0;
}

}  // namespace rivo
