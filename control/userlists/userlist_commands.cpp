// The user-list mode and the lost-card list of a machine.
#include "control/protocol/commands.h"
#include "control/protocol/field_encoding.h"
#include "control/rivo.h"
#include "control/rivo_impl.h"

namespace rivo {

namespace cmd = protocol::commands;

namespace {
// A card serial number is the reader's 32-bit value: every bit pattern is a card,
// negative values included, so it is sent as its four bytes after the 01.
Bytes CardData(int32_t guid) { return protocol::Join({0x01}, protocol::BigEndian(static_cast<uint32_t>(guid), 4)); }
}  // namespace

int32_t CRivo::setUsersModal(int16_t nPort, int32_t lpMachineNum, uint8_t nModal) {
  return impl_->Run(cmd::setUsersModal, nPort, lpMachineNum, {0xEE, nModal, static_cast<uint8_t>(nModal ^ 0xFF)});
}

int32_t CRivo::DownUsers(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid) {
  return impl_->Run(cmd::DownUsers, nPort, lpMachineNum, CardData(lGuid));
}

int32_t CRivo::DelOneLoseCard(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid) {
  return impl_->Run(cmd::DelOneLoseCard, nPort, lpMachineNum, CardData(lGuid));
}

int32_t CRivo::DelAllLoseCard(int16_t nPort, int32_t lpMachineNum) {
  return impl_->Run(cmd::DelAllLoseCard, nPort, lpMachineNum, {0xEE, 0x12, 0x34});
}

}  // namespace rivo
