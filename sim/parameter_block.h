// The reply to GetMachineParms: the parameter block, in the layout of the machine's
// generation (the table is in sim/line.h). Index 5 carries the machine number where
// other replies carry FF; index 4 carries it too, as in every reply.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine_state.h"

namespace rivo::sim {

std::vector<uint8_t> BuildParameterBlock(const MachineState& machine);

}  // namespace rivo::sim
