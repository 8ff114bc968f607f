// The settings text read into line settings: what is accepted, and that a rejected
// text changes nothing.

#include "control/serial/line_settings.h"

#include <gtest/gtest.h>

#include "control/serial/system_errors.h"

namespace rivo::serial {
namespace {

struct SettingsCase {
  const char* text;
  int result;
  // This state is only compared on success. A failure must leave kStart.
  LineState state;  // expected afterwards, starting from {1200, 'O', 7, 2}
};

// kStart has a value in every field, so the test can see that keys absent from the text keep it.
const LineState kStart{1200, 'O', 7, 2};

class SerialLineSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SerialLineSettings, ParsesOrLeavesTheStateAlone) {
  const SettingsCase& c = GetParam();
  LineState state = kStart;
  EXPECT_EQ(ParseLineSettings(c.text, state), c.result) << c.text;
  // Parsing is all or nothing: a rejected text leaves every field as it was.
  EXPECT_EQ(state, c.result == 0 ? c.state : kStart) << c.text;
}

// Keys and parity letters ignore case, and spaces and tabs may surround pairs. Any positive baud
// passes, even an unusual one. Bad numbers, empty keys or values, a missing '=', unknown keys,
// invalid data or stop values and blank text are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, SerialLineSettings,
    ::testing::Values(SettingsCase{"baud=9600 parity=N data=8 stop=1", 0, {9600, 'N', 8, 1}},
                      SettingsCase{"BAUD=115200 Parity=e DATA=7 stop=2", 0, {115200, 'E', 7, 2}},
                      SettingsCase{"  baud=4800   parity=N\tdata=8 stop=1  ", 0, {4800, 'N', 8, 1}},
                      SettingsCase{"baud=19200", 0, {19200, 'O', 7, 2}},  // absent keys keep their value
                      SettingsCase{"baud=12345 parity=N data=8 stop=1", 0, {12345, 'N', 8, 1}},
                      SettingsCase{"baud=14400", 0, {14400, 'O', 7, 2}},
                      SettingsCase{"baud=0 parity=N data=8 stop=1", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600x parity=N data=8 stop=1", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=-9600", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=99999999999999999999", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=", kErrorInvalidArgument, {}},
                      SettingsCase{"=9600", kErrorInvalidArgument, {}},
                      SettingsCase{"baud 9600", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 parity=M", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 parity=NN", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 data=9", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 data=4", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 stop=1.5", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 stop=0", kErrorInvalidArgument, {}},
                      SettingsCase{"baud=9600 flow=none", kErrorInvalidArgument, {}},
                      SettingsCase{"", kErrorInvalidArgument, {}}, SettingsCase{"   ", kErrorInvalidArgument, {}},
                      // rejected late: the baud before it must not stick
                      SettingsCase{"baud=9600 parity=N data=8 stop=3", kErrorInvalidArgument, {}}));

}  // namespace
}  // namespace rivo::serial
