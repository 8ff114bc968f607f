// A port number outside 1..255 is refused by every routine with an entry that names
// the bare routine, and never reaches the device.

#include <functional>

#include "tests/control/serial/scripted_comm_fixture.h"

namespace rivo::serial {
namespace {

struct Routine {
  const char* name;
  std::function<int32_t(int port)> call;
  // Read and write return -1 on failure. The other routines return the recorded code, so the
  // expected result differs per routine.
  bool returns_minus_one;  // CommRead and CommWrite answer -1, the others the code
};

// clang-format off
const Routine kRoutines[] = {
    {"CommOpen", [](int p) { return CommOpen(p, "COM1", testkit::kSettings9600); }, false},
    {"CommClose", [](int p) { return CommClose(p); }, false},
    {"CommFlush", [](int p) { return CommFlush(p); }, false},
    {"CommRead",
     [](int p) {
       // The array is pre-filled so the test can prove that a refused read leaves it untouched.
       std::vector<uint8_t> data{7, 7};
       int32_t size = 64;
       int32_t r = CommRead(p, data, size);
       EXPECT_EQ(data, (std::vector<uint8_t>{7, 7}));
       return r;
     },
     true},
    {"CommWrite", [](int p) { return CommWrite(p, {0x96, 0x34}); }, true},
    {"CommSetLine", [](int p) { return CommSetLine(p, LINE_RTS, true); }, false},
};
// clang-format on

class CommPortRange : public testkit::ScriptedComm, public ::testing::WithParamInterface<int> {};

TEST_P(CommPortRange, EveryRoutineRecordsItsBareNameAndTouchesNoDevice) {
  const int bad = GetParam();
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    int32_t result = r.call(bad);
    // The recorded code is kPortOutOfRange for every routine, even those that return -1.
    EXPECT_EQ(result, r.returns_minus_one ? -1 : kPortOutOfRange);
    std::string text;
    EXPECT_EQ(CommGetError(text), kPortOutOfRange);
    EXPECT_EQ(text, "Error (" + std::to_string(kPortOutOfRange) + "): " + r.name + " - port number " +
                        std::to_string(bad) + " is outside 1..255");
  }
  // None of the refused calls reached the scripted device in any way.
  EXPECT_TRUE(port.opened.empty());
  EXPECT_TRUE(port.writes.empty());
  EXPECT_EQ(port.reads, 0);
  EXPECT_EQ(port.purges, 0);
  EXPECT_TRUE(port.line_changes.empty());
}

// The cases are each side of 1..255, a negative number and a value far out of range.
INSTANTIATE_TEST_SUITE_P(OutsideTable, CommPortRange, ::testing::Values(0, 256, -1, 65535));

class CommPortRangeEnds : public testkit::ScriptedComm {};

TEST_F(CommPortRangeEnds, FirstAndLastPortOpen) {
  EXPECT_EQ(Open(1), 0);
  EXPECT_EQ(Open(255), 0);
  // Port 1 keeps its short name. Port 255 gets the "\\.\" device prefix, shown here with C++
  // escapes.
  EXPECT_EQ(port.opened, (std::vector<std::string>{"COM1", "\\\\.\\COM255"}));
}

}  // namespace
}  // namespace rivo::serial
