// Counting, reading and deleting a machine's consumption records.
#include "control/host/host_seams.h"
#include "control/protocol/commands.h"
#include "control/protocol/field_encoding.h"
#include "control/protocol/frame.h"
#include "control/records/record_text.h"
#include "control/rivo.h"
#include "control/rivo_impl.h"
#include "control/serial/comm.h"

namespace rivo {

using protocol::BigEndian;
namespace cmd = protocol::commands;

namespace {
// Each limit is the largest number its position field holds: position 70000 can be read but not
// deleted, since it is under 16777215 but over 65535.
constexpr int64_t kPositionMax = 16777215;     // three bytes on the wire
constexpr int64_t kDeletePositionMax = 65535;  // the delete frame carries two
}  // namespace

// On a complete reply the count is the two bytes at 9 and 10, high first: 0x01 0x2C gives 300.0;
// on failure RecordCount is left as it was.
int32_t CRivo::GetRecordCount(int16_t nPort, int16_t lpMachineNum, Variant& RecordCount) {
  Bytes reply;
  const int32_t r = impl_->Run(cmd::GetRecordCount, nPort, lpMachineNum, {}, reply);
  if (r == 0) RecordCount = static_cast<double>(protocol::ReadBigEndian(reply, 9, 2));
  return r;
}

int32_t CRivo::GetOneRecord(int16_t nPort, int32_t lpMachineNum, int32_t PlaceNum, std::string& lpRecord) {
  // The position goes out as three bytes, high first, so it is refused here before any frame is
  // built; the refusal returns -1 with LastError naming PlaceNum.
  if (!impl_->InRange("PlaceNum", PlaceNum, 0, kPositionMax)) return -1;
  Bytes reply;
  const int32_t r =
      impl_->Run(cmd::GetOneRecord, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(PlaceNum), 3), reply);
  if (r == 0) lpRecord = records::StandardRecordText(reply);
  return r;
}

int32_t CRivo::GetOneRecordForCharger(int16_t nPort, int32_t lpMachineNum, int32_t PlaceNum, std::string& lpRecord) {
  if (!impl_->InRange("PlaceNum", PlaceNum, 0, kPositionMax)) return -1;
  Bytes reply;
  const int32_t r = impl_->Run(cmd::GetOneRecordForCharger, nPort, lpMachineNum,
                               BigEndian(static_cast<uint32_t>(PlaceNum), 3), reply);
  // Charger replies use the charger layout, which adds the charger byte and reads a three-byte
  // amount.
  if (r == 0) lpRecord = records::ChargerRecordText(reply);
  return r;
}

int32_t CRivo::ForceGetrecord(int16_t nPort, int32_t lpMachineNum, int32_t& PlaceNum, std::string& lpRecord) {
  if (!impl_->InRange("PlaceNum", PlaceNum, 0, kPositionMax)) return -1;
  Bytes reply;
  const int32_t r =
      impl_->Run(cmd::ForceGetrecord, nPort, lpMachineNum, BigEndian(static_cast<uint32_t>(PlaceNum), 3), reply);
  if (r == 0) lpRecord = records::StandardRecordText(reply);
  return r;
}

int32_t CRivo::GetCurRecord(int16_t nPort, int32_t lpMachineNum, std::string& lpRecord) {
  if (!impl_->MachineOk(lpMachineNum)) return -1;
  // One quick look, no cycle: the machine either has its current record ready
  // within half a second or it does not.
  const auto frame = impl_->Request(cmd::GetCurRecord, lpMachineNum, {});
  // A frame is missing only when Request refused the data size, and Request has already set
  // LastError.
  if (!frame) return -1;
  Bytes chunk;
  const int32_t got = protocol::LookOnce(nPort, *frame, cmd::GetCurRecord, impl_->ModeFor(nPort), impl_->work_, chunk);
  // Only a reply of exactly the command's length is decoded; success clears LastError.
  if (got == cmd::GetCurRecord.reply_length) {
    lpRecord = records::StandardRecordText(chunk);
    impl_->Succeed();
    return 0;
  }
  if (got == 0) {
    // "Nothing waiting" must not read as success.
    impl_->Fail("GetCurRecord: no answer from machine " + std::to_string(lpMachineNum) + " on port " +
                std::to_string(nPort));
    return -1;
  }
  impl_->Fail("GetCurRecord: " +
              (got < 0 ? std::string("the read failed") : std::to_string(got) + " bytes instead of 30"));
  // A negative result or a partial byte count is returned unchanged, so the caller sees how many
  // bytes came.
  return got;
}

int32_t CRivo::DeloneRecord(int16_t nPort, int32_t lpRecordPlace, int32_t lpMachineNum) {
  if (!impl_->InRange("lpRecordPlace", lpRecordPlace, 0, kDeletePositionMax)) return -1;
  // The data is a zero byte, the position's high and low bytes, then each of them inverted:
  // position 300 gives 00 01 2C FE D3.
  const auto mid = static_cast<uint8_t>((lpRecordPlace >> 8) & 0xFF);
  const auto low = static_cast<uint8_t>(lpRecordPlace & 0xFF);
  return impl_->Run(cmd::DeloneRecord, nPort, lpMachineNum,
                    {0x00, mid, low, static_cast<uint8_t>(mid ^ 0xFF), static_cast<uint8_t>(low ^ 0xFF)});
}

int32_t CRivo::DelALLRecord(int16_t nPort, int32_t lpMachineNum) {
  return impl_->Run(cmd::DelALLRecord, nPort, lpMachineNum, {0xEE, 0x34, 0x56});
}

int32_t CRivo::ResetRecordFlags(int16_t nPort, int32_t lpMachineNum) {
  return impl_->Run(cmd::ResetRecordFlags, nPort, lpMachineNum, {});
}

}  // namespace rivo
