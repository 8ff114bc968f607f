// The two ends of the wire keep their own command tables (the simulated line must be
// free to disagree with a broken client); here they are held to the same codes, the
// same senders and the same data sizes, so neither table can miss a command.
#include <gtest/gtest.h>

#include "control/protocol/commands.h"
#include "sim/command_table.h"

namespace rivo {
namespace {

TEST(CommandTables, TheControlAndTheSimulatedLineKnowTheSameCommands) {
  const auto control = protocol::commands::All();
  const auto line = sim::AllCommands();
  EXPECT_EQ(control.size(), line.size());
  for (const sim::CommandInfo& expected : line) {
    const protocol::CommandDescriptor* found = nullptr;
    for (const protocol::CommandDescriptor* c : control) {
      if (c->code == expected.code) found = c;
    }
    ASSERT_NE(found, nullptr) << expected.name << " (code " << int{expected.code}
                              << ") has no row in the control's table";
    EXPECT_EQ(found->method, expected.name);
    EXPECT_EQ(found->data_length, expected.data_length) << expected.name;
  }
}

}  // namespace
}  // namespace rivo
