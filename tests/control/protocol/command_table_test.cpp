// The command table's N is what goes on the line: a request whose data is not the
// size its row gives is not built, so nothing reaches the machine.
#include <gtest/gtest.h>

#include "control/protocol/commands.h"
#include "control/protocol/frame.h"

namespace rivo::protocol {
namespace {

TEST(CommandTable, ARequestIsBuiltOnlyFromTheDataSizeItsRowGives) {
  for (const CommandDescriptor* command : commands::All()) {
    SCOPED_TRACE(command->method);
    const Bytes data(command->data_length, 0x11);
    const auto frame = BuildRequest(7, *command, data);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->size(), 11u + command->data_length);
    EXPECT_EQ((*frame)[4], 7);
    EXPECT_EQ((*frame)[6], command->code);
    EXPECT_EQ((*frame)[7], command->data_length);

    EXPECT_FALSE(BuildRequest(7, *command, Bytes(command->data_length + 1u, 0x11)).has_value());
    if (command->data_length > 0) {
      EXPECT_FALSE(BuildRequest(7, *command, Bytes(command->data_length - 1u, 0x11)).has_value());
    }
  }
}

TEST(CommandTable, EveryRowHasItsOwnCodeAndMethod) {
  const auto all = commands::All();
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_NE(all[i]->code, all[j]->code) << all[i]->method << " and " << all[j]->method;
      EXPECT_STRNE(all[i]->method, all[j]->method);
    }
  }
}

}  // namespace
}  // namespace rivo::protocol
