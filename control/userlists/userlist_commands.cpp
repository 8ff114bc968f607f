// The user-list mode and the lost-card list of a machine.
#include "control/protocol/commands.h"
#include "control/protocol/field_encoding.h"
#include "control/rivo.h"

namespace rivo {

using protocol::BigEndian;
using protocol::Join;
namespace cmd = protocol::commands;

int32_t CRivo::setUsersModal(int16_t nPort, int32_t lpMachineNum, uint8_t nModal) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::setUsersModal, nPort, lpMachineNum, {0xEE, nModal, static_cast<uint8_t>(nModal ^ 0xFF)}, reply);
}

// A card serial number is the reader's 32-bit value: every bit pattern is a card,
// negative values included, so it is sent as its four bytes.
int32_t CRivo::DownUsers(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::DownUsers, nPort, lpMachineNum, Join({0x01}, BigEndian(static_cast<uint32_t>(lGuid), 4)), reply);
}

int32_t CRivo::DelOneLoseCard(int16_t nPort, int32_t lpMachineNum, int32_t& lGuid) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::DelOneLoseCard, nPort, lpMachineNum, Join({0x01}, BigEndian(static_cast<uint32_t>(lGuid), 4)),
             reply);
}

int32_t CRivo::DelAllLoseCard(int16_t nPort, int32_t lpMachineNum) {
  if (!MachineOk(lpMachineNum)) return -1;
  Bytes reply;
  return Run(cmd::DelAllLoseCard, nPort, lpMachineNum, {0xEE, 0x12, 0x34}, reply);
}

}  // namespace rivo
