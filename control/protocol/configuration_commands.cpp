// The parameter query and the operating-parameter, administration and display
// commands: each is its descriptor, its argument ranges and its data bytes.
#include "control/protocol/commands.h"
#include "control/protocol/field_encoding.h"
#include "control/protocol/frame.h"
#include "control/rivo.h"
#include "control/rivo_impl.h"
#include "control/serial/comm.h"

namespace rivo {

namespace cmd = protocol::commands;

namespace {
// The largest value one data byte or one 16-bit word holds, the upper ends of the checked ranges.
constexpr int64_t kByteMax = 255;
constexpr int64_t kWordMax = 65535;
constexpr int kByte = 1, kWord = 2, kAmount = 3;  // an amount is 00 and a 16-bit value
}  // namespace

// The query sends no data bytes (N is 0); strParm is written only on success, so a failed call
// leaves it as it was.
int32_t CRivo::GetMachineParms(int16_t nPort, int32_t lpMachineNum, Bytes& strParm) {
  Bytes reply;
  const int32_t r = impl_->Run(cmd::GetMachineParms, nPort, lpMachineNum, {}, reply);
  if (r == 0) strParm = reply;
  return r;
}

// --- Operating parameters ----------------------------------------------------

int32_t CRivo::SetMaxaddMoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney) {
  // Three bytes for an amount, matching the row's N of 3; the same encoding serves the daily
  // maximum below.
  return impl_->RunValue(cmd::SetMaxaddMoney, nPort, lpMachineNum, "Maxmoney", Maxmoney, kWordMax, kAmount);
}

int32_t CRivo::SetDayMaxmoney(int16_t nPort, int32_t lpMachineNum, int32_t Maxmoney) {
  return impl_->RunValue(cmd::SetDayMaxmoney, nPort, lpMachineNum, "Maxmoney", Maxmoney, kWordMax, kAmount);
}

// For rates 10, 20 and 30 the seven data bytes are 03 0A 14 1E F5 EB E1.
int32_t CRivo::SetLevelMoney(int16_t nPort, int32_t lpMachineNum, uint8_t AlevelMoney, uint8_t BlevelMoney,
                             uint8_t ClevelMoney) {
  // Each rate is followed by its complement, so the machine can tell a garbled rate.
  return impl_->Run(cmd::SetLevelMoney, nPort, lpMachineNum,
                    {0x03, AlevelMoney, BlevelMoney, ClevelMoney, static_cast<uint8_t>(255 - AlevelMoney),
                     static_cast<uint8_t>(255 - BlevelMoney), static_cast<uint8_t>(255 - ClevelMoney)});
}

// A 0x00 then the seconds make the two data bytes the row requires.
int32_t CRivo::setCostIn(int16_t nPort, int32_t lpMachineNum, uint8_t nSecond) {
  return impl_->Run(cmd::setCostIn, nPort, lpMachineNum, {0x00, nSecond});
}

int32_t CRivo::SetPulseValue(int16_t nPort, int32_t lpMachineNum, int32_t nValue) {
  return impl_->RunValue(cmd::SetPulseValue, nPort, lpMachineNum, "nValue", nValue, kWordMax, kWord);
}

int32_t CRivo::SetOpenTest(int16_t nPort, int32_t lpMachineNum, int32_t nTime) {
  return impl_->RunValue(cmd::SetOpenTest, nPort, lpMachineNum, "nTime", nTime, kWordMax, kWord);
}

int32_t CRivo::SetInfraredDistance(int16_t nPort, int32_t lpMachineNum, int32_t lpValue, int32_t& rtnValue,
                                   int32_t& maxValue) {
  // Checked before anything is sent; the value then goes out as two big-endian bytes.
  if (!impl_->InRange("lpValue", lpValue, 0, kWordMax)) return -1;
  Bytes reply;
  const int32_t r = impl_->Run(cmd::SetInfraredDistance, nPort, lpMachineNum,
                               protocol::BigEndian(static_cast<uint32_t>(lpValue), kWord), reply);
  if (r == 0) {
    // Read from the 16-byte counted buffer at offsets 8-9 and 10-11, high byte first: bytes 01 F4
    // give 500. The outputs change only on success.
    rtnValue = static_cast<int32_t>(protocol::ReadBigEndian(reply, 8, 2));
    maxValue = static_cast<int32_t>(protocol::ReadBigEndian(reply, 10, 2));
  }
  return r;
}

int32_t CRivo::SetInfrared(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  // The extra 0x00 with the one value byte makes up the row's two data bytes; the same holds for
  // SetOneDisplay.
  return impl_->RunValue(cmd::SetInfrared, nPort, lpMachineNum, "onoFF", onoFF, kByteMax, kByte, {0x00});
}

int32_t CRivo::SetInfraredNoCard(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  return impl_->RunValue(cmd::SetInfraredNoCard, nPort, lpMachineNum, "onoFF", onoFF, kByteMax, kByte);
}

int32_t CRivo::SetChkFlowmeter(int16_t nPort, int32_t lpMachineNum, int32_t Flags) {
  return impl_->RunValue(cmd::SetChkFlowmeter, nPort, lpMachineNum, "Flags", Flags, kByteMax, kByte);
}

int32_t CRivo::SetConsumerType(int16_t nPort, int32_t lpMachineNum, int32_t onoFF) {
  return impl_->RunValue(cmd::SetConsumerType, nPort, lpMachineNum, "onoFF", onoFF, kByteMax, kByte);
}

int32_t CRivo::SetMachineWorkMode(int16_t nPort, int32_t lpMachineNum, int32_t worktype) {
  return impl_->RunValue(cmd::SetMachineWorkMode, nPort, lpMachineNum, "worktype", worktype, kByteMax, kByte);
}

// --- Administration ----------------------------------------------------------

int32_t CRivo::RenMachineNum(int16_t nPort, int32_t lpMachineNum, uint8_t nMachineNum) {
  return impl_->Run(cmd::RenMachineNum, nPort, lpMachineNum, {0x00, nMachineNum});
}

// The fields are taken by reference but only read; they go out after a 0x00 as the row's eight
// data bytes.
int32_t CRivo::SetTime(int16_t nPort, int16_t lpMachineNum, uint8_t& nYear, uint8_t& nMonth, uint8_t& nDay,
                       uint8_t& nHour, uint8_t& nMin, uint8_t& nSecond, uint8_t& nWeek) {
  return impl_->Run(cmd::SetTime, nPort, lpMachineNum, {0x00, nYear, nMonth, nDay, nHour, nMin, nSecond, nWeek});
}

// No data bytes; the row's single read takes exactly 12 bytes.
int32_t CRivo::reStart(int16_t nPort, int32_t lpMachineNum) {
  return impl_->Run(cmd::reStart, nPort, lpMachineNum, {});
}

int32_t CRivo::ErasyFlash(int16_t nPort, int32_t lpMachineNum) {
  return impl_->Run(cmd::ErasyFlash, nPort, lpMachineNum, {0xEE, 0x12, 0x34});
}

int32_t CRivo::RevertFactroy(int16_t nPort, int32_t lpMachineNum) {
  // A bad machine number stops the call before any of its three frames is sent.
  if (!impl_->MachineOk(lpMachineNum)) return -1;
  // The factory reset's own answer does not decide the result: the erase does, and
  // the restart is sent whatever happened before it.
  impl_->Run(cmd::RevertFactroy, nPort, lpMachineNum, {0xEE, 0xAB, 0xCD});
  const int32_t erased = ErasyFlash(nPort, lpMachineNum);
  // The error text is read before the restart runs, so the message reported is the erase's own.
  const std::string erase_error = LastError();
  reStart(nPort, lpMachineNum);
  // Setting the outcome last makes it reflect the erase, not the restart that ran after it.
  if (erased == 0)
    impl_->Succeed();
  else
    impl_->Fail("RevertFactroy: " + erase_error);
  return erased;
}

// --- Display -----------------------------------------------------------------

int32_t CRivo::SetSpareShow(int16_t nPort, int32_t lpMachineNum, int32_t nType) {
  return impl_->RunValue(cmd::SetSpareShow, nPort, lpMachineNum, "nType", nType, kByteMax, kByte);
}

int32_t CRivo::SetOneDisplay(int16_t nPort, int32_t lpMachineNum, int32_t viewModal) {
  return impl_->RunValue(cmd::SetOneDisplay, nPort, lpMachineNum, "viewModal", viewModal, kByteMax, kByte, {0x00});
}

int32_t CRivo::SetDisplay(int16_t nPort, int32_t /*lpMachineNum: a broadcast reaches every machine*/,
                          int32_t viewModal) {
  if (!impl_->InRange("viewModal", viewModal, 0, kByteMax)) return -1;
  // Addressed to machine 0; no reply is read, so success means only that every byte of the frame
  // was written.
  const auto frame = impl_->Request(cmd::SetDisplay, 0, {0x00, static_cast<uint8_t>(viewModal)});
  if (!frame) return -1;
  // Delaytime is the limit for fast mode's wait for a quiet line; a busy line returns -1 without
  // writing.
  const int32_t written = protocol::SendRequest(nPort, *frame, impl_->ModeFor(nPort), impl_->delaytime_, impl_->work_);
  // A short write or an error both fail here, with the port's own error text in the message.
  if (written != static_cast<int32_t>(frame->size())) {
    std::string text;
    serial::CommGetError(text);
    impl_->Fail("SetDisplay: the frame could not be written on port " + std::to_string(nPort) + " (" + text + ")");
    return -1;
  }
  impl_->Succeed();
  return 0;
}

}  // namespace rivo
