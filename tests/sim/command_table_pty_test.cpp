// One well-formed request for every command code, through a real pseudo-terminal from a
// client written here: each reply has exactly the length the client waits for, is built
// like a request frame, and carries the fields the client reads where it reads them.
#include <gtest/gtest.h>

#include <functional>

#include "sim/command_table.h"
#include "sim/line.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim::testing {
namespace {

using namespace code;
using std::chrono::milliseconds;

// Reads a big-endian 16-bit value from bytes i and i+1; for example, 0x01, 0x2C gives 300. at()
// throws on a short reply instead of reading past its end.
unsigned Be16(const std::vector<uint8_t>& r, std::size_t i) { return (unsigned{r.at(i)} << 8) | r.at(i + 1); }

// One request and what must come back for it: the target machine, the command code, the data
// bytes, the exact reply length and a check that runs on the reply and the line state.
struct TableCase {
  std::string name;
  uint8_t machine;
  uint8_t code;
  std::vector<uint8_t> data;
  std::size_t reply_length;  // 0: nothing may come back
  // Gets the line as well as the reply, so set commands can be checked by the state they changed
  // rather than by the reply bytes.
  std::function<void(const std::vector<uint8_t>& reply, const Line& line)> check;
  // Most cases use the new generation. Only the old-layout parameter case overrides it.
  Generation generation = Generation::kNew;
};

// Layout of a standard 30-byte record reply: serial at 9–10, the 24-bit card at 12–14, and the
// year as two digits at 15. Month to second sit at 16–20 and the amount at 21–22.
void ExpectStandardRecord(const std::vector<uint8_t>& r, const Record& record) {
  EXPECT_EQ(Be16(r, 9), record.serial);
  EXPECT_EQ((uint32_t{r[12]} << 16) | (uint32_t{r[13]} << 8) | r[14], record.card);
  EXPECT_EQ(r[15], record.time.year % 100);
  EXPECT_EQ(
      (std::vector<int>{r[16], r[17], r[18], r[19], r[20]}),
      (std::vector<int>{record.time.month, record.time.day, record.time.hour, record.time.minute, record.time.second}));
  EXPECT_EQ(Be16(r, 21), record.amount);
}

std::vector<TableCase> Cases() {
  // Builds a check that looks only at status byte 8, for commands whose effect the line state does
  // not show.
  const auto ack = [](uint8_t status) {
    return [status](const std::vector<uint8_t>& r, const Line&) { EXPECT_EQ(r[8], status); };
  };
  // clang-format off
  return {
      {"GetOneRecord", 1, kGetOneRecord, {0, 0, 3}, 30,
       [](const auto& r, const Line& line) { ExpectStandardRecord(r, line.Machine(1)->records[2]); }},
      {"GetOneRecordForCharger", 2, kGetOneRecord, {0, 0, 4}, 30,
       [](const auto& r, const Line& line) {
         // Machine 2 is the charger machine, and request number 4 maps to index 3 because record
         // numbers start at 1. In this layout the charger byte sits at 21, a 24-bit amount at
         // 22–24, and byte 25 is zero.
         const Record record = line.Machine(2)->records.at(3);
         EXPECT_EQ(Be16(r, 9), record.serial);
         EXPECT_EQ(r[21], record.charger);
         EXPECT_EQ((uint32_t{r[22]} << 16) | (uint32_t{r[23]} << 8) | r[24], record.amount);
         EXPECT_EQ(r[25], 0);
       }},
      {"GetCurRecord", 1, kGetCurRecord, {}, 30,
       [](const auto& r, const Line& line) { ExpectStandardRecord(r, line.Machine(1)->records.back()); }},
      {"GetMachineParmsNew", 1, kGetMachineParms, {}, 49,
       [](const auto& r, const Line&) {
         // Defaults of MachineSettings stand for what an untouched machine reports, since no set
         // command runs before this request.
         const MachineSettings s;
         // Byte 5 repeats the machine number here instead of holding 0xFF; the shared frame check
         // at 263 allows this only for the parameter command.
         EXPECT_EQ(r[5], 1);
         EXPECT_EQ(r[11], s.customer);
         EXPECT_EQ(r[12], s.sector);
         EXPECT_EQ(r[13], s.work_mode);
         EXPECT_EQ((std::vector<uint8_t>{r[16], r[17], r[18]}), (std::vector<uint8_t>{s.rate_a, s.rate_b, s.rate_c}));
         EXPECT_EQ(r[19], s.interval);
         EXPECT_EQ(r[20], s.infrared_mode);
         EXPECT_EQ(r[21], s.display_mode);
         EXPECT_EQ(Be16(r, 25), s.limit_time);
         EXPECT_EQ(Be16(r, 34), s.pulse_value);
         EXPECT_EQ(r[36], s.flowmeter_check);
         EXPECT_EQ(r[38], s.charging_mode);
         // Bytes 42–43 of the new layout must be zero.
         EXPECT_EQ(Be16(r, 42), 0u);
       }},
      {"GetMachineParmsOld", 2, kGetMachineParms, {}, 47,
       [](const auto& r, const Line&) {
         // In the old generation the reply is 47 bytes, not 49. The same settings sit at other
         // offsets: customer at 12 instead of 11, and the interval far back at 41.
         const MachineSettings s;
         EXPECT_EQ(r[5], 2);
         EXPECT_EQ(r[12], s.customer);
         EXPECT_EQ(r[13], s.sector);
         EXPECT_EQ((std::vector<uint8_t>{r[21], r[22], r[23]}), (std::vector<uint8_t>{s.rate_a, s.rate_b, s.rate_c}));
         EXPECT_EQ(r[24], s.infrared_mode);
         EXPECT_EQ(r[25], s.display_mode);
         EXPECT_EQ(r[41], s.interval);
       },
       Generation::kOld},
      {"GetRecordCount", 1, kGetRecordCount, {}, 22, [](const auto& r, const Line&) { EXPECT_EQ(Be16(r, 9), 6u); }},
      {"ForceGetrecord", 1, kForceGetrecord, {0, 0, 6}, 30,
       [](const auto& r, const Line& line) { ExpectStandardRecord(r, line.Machine(1)->records[5]); }},
      {"DelALLRecord", 1, kDelALLRecord, {0xEE, 0x34, 0x56}, 12,
       [](const auto&, const Line& line) { EXPECT_TRUE(line.Machine(1)->records.empty()); }},
      {"SetTime", 1, kSetTime, {0x00, 11, 12, 21, 14, 5, 9, 3}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->week, 3); }},
      {"SetOneDisplay", 1, kSetOneDisplay, {0x00, 4}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.display_mode, 4); }},
      {"SetConsumerType", 1, kSetConsumerType, {1}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.charging_mode, 1); }},
      {"SetInfrared", 1, kSetInfrared, {0x00, 0}, 13, [](const auto& r, const Line&) { EXPECT_EQ(r[9], 0); }},
      {"ErasyFlash", 1, kErasyFlash, {0xEE, 0x12, 0x34}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->flash_erases, 1u); }},
      {"DeloneRecord", 1, kDeloneRecord, {0x00, 0x00, 0x01, 0xFF, 0xFE}, 12,
       [](const auto& r, const Line& line) {
         // Status 0, and exactly one of the six records is gone.
         EXPECT_EQ(r[8], 0);
         EXPECT_EQ(line.Machine(1)->records.size(), 5u);
       }},
      {"RenMachineNum", 1, kRenMachineNum, {0x00, 12}, 12,
       [](const auto&, const Line& line) {
         // Renumbering moves the machine: the old number no longer finds it and the new one does.
         EXPECT_FALSE(line.Machine(1).has_value());
         EXPECT_TRUE(line.Machine(12).has_value());
       }},
      {"setCostIn", 1, kSetCostIn, {0x00, 30}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.interval, 30); }},
      {"SetLevelMoney", 1, kSetLevelMoney, {0x03, 10, 20, 30, 0xF5, 0xEB, 0xE1}, 12, ack(0)},
      {"SetDayMaxmoney", 1, kSetDayMaxmoney, {0x00, 0xFF, 0xFF}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.day_max, 65535); }},
      {"SetMaxaddMoney", 1, kSetMaxaddMoney, {0x00, 0x12, 0x34}, 13,
       [](const auto& r, const Line& line) {
         // The accepted value comes back at bytes 8–9 and is also stored: 0x12, 0x34 gives 4660.
         EXPECT_EQ(Be16(r, 8), 0x1234u);
         EXPECT_EQ(line.Machine(1)->settings.max_topup, 0x1234);
       }},
      {"DownUsers", 1, kDownUsers, {0x01, 0x1A, 0x2B, 0x3C, 0x4D}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->lost_cards, std::vector<uint32_t>{0x1A2B3C4D}); }},
      {"DelOneLoseCard", 1, kDelOneLoseCard, {0x01, 0x1A, 0x2B, 0x3C, 0x4D}, 12, ack(0)},
      {"setUsersModal", 1, kSetUsersModal, {0xEE, 0x02, 0xFD}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.user_list_mode, 2); }},
      {"DelAllLoseCard", 1, kDelAllLoseCard, {0xEE, 0x12, 0x34}, 12, ack(0)},
      {"SetSpareShow", 1, kSetSpareShow, {2}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.spare_show, 2); }},
      {"SetPulseValue", 1, kSetPulseValue, {0x01, 0x2C}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.pulse_value, 300); }},
      {"SetDisplayBroadcast", 0, kSetDisplay, {0x00, 2}, 0,
       [](const auto&, const Line& line) {
         // Machine 0 addresses every machine at once. No reply may come (reply length 0), but
         // every machine on the line takes display mode 2.
         for (const MachineState& m : line.Machines()) EXPECT_EQ(m.settings.display_mode, 2) << m.number;
       }},
      {"SetInfraredNoCard", 1, kSetInfraredNoCard, {1}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.infrared_no_card, 1); }},
      {"SetInfraredDistance", 1, kSetInfraredDistance, {0x01, 0xF4}, 15,
       [](const auto& r, const Line&) {
         // The reply carries the requested 500 (0x01F4) at 8–9, followed by 1000 at 10–11.
         EXPECT_EQ(Be16(r, 8), 500u);
         EXPECT_EQ(Be16(r, 10), 1000u);
       }},
      {"SetMachineWorkMode", 1, kSetMachineWorkMode, {3}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.work_mode, 3); }},
      {"reStart", 1, kReStart, {}, 12, [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->restarts, 1u); }},
      {"RevertFactroy", 1, kRevertFactroy, {0xEE, 0xAB, 0xCD}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->factory_resets, 1u); }},
      {"ResetRecordFlags", 1, kResetRecordFlags, {}, 12, ack(0)},
      {"SetOpenTest", 1, kSetOpenTest, {0x10, 0x00}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.open_test_time, 4096); }},
      {"SetChkFlowmeter", 1, kSetChkFlowmeter, {0}, 12,
       [](const auto&, const Line& line) { EXPECT_EQ(line.Machine(1)->settings.flowmeter_check, 0); }},
  };
  // clang-format on
}

// Runs the same flow once for each TableCase.
class CommandTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(CommandTableTest, ReplyLengthFrameAndFields) {
  const TableCase& c = GetParam();
  LineOptions options;
  // Machine 2 has charger records and is also the machine that the old-generation parameter case
  // addresses.
  options.machines = {1, 2};
  options.records = 6;
  options.charger_machines = {2};
  options.generation = c.generation;
  options.baud = 115200;
  Line line(options);
  // Start creates the pseudo-terminal, whose slave side the client then opens. On failure, Error
  // explains why.
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  ASSERT_TRUE(client.IsOpen());

  client.Write(Request(c.machine, c.code, c.data));
  // At least one byte is always asked for, so a case that expects no reply still waits the full
  // second, and a stray byte would show up in reply.
  const std::vector<uint8_t> reply = client.ReadExactly(std::max<std::size_t>(c.reply_length, 1), milliseconds(1000));
  // Waits until the line stays quiet for 60 ms, or at most 500 ms. Anything that arrives counts as
  // extra bytes.
  const std::vector<uint8_t> more = client.ReadUntilQuiet(milliseconds(60), milliseconds(500));
  EXPECT_TRUE(more.empty()) << "bytes beyond the reply";
  // Checked after the extra bytes so that both faults are reported when a reply is too long.
  ASSERT_EQ(reply.size(), c.reply_length);
  if (c.reply_length > 0) {
    // Built like a request frame.
    EXPECT_EQ((std::vector<uint8_t>(reply.begin(), reply.begin() + 4)), (std::vector<uint8_t>{0x96, 0x34, 0x55, 0x88}));
    EXPECT_EQ(reply[4], c.machine);
    EXPECT_EQ(reply[5], c.code == kGetMachineParms ? c.machine : 0xFF);
    EXPECT_EQ(reply[6], c.code);
    // The length byte counts only data. A frame has 11 bytes besides data: 4 header bytes,
    // machine, byte 5, code, length, two check bytes and an end byte. So a 12-byte ack carries 1
    // data byte and a 30-byte record carries 19.
    EXPECT_EQ(reply[7], c.reply_length - 11);
    uint8_t x = 0;
    unsigned sum = 0;
    // Covers the data bytes only, from 8 up to the two check bytes. The sum is kept to 8 bits.
    for (std::size_t i = 8; i < reply.size() - 3; ++i) {
      x ^= reply[i];
      sum = (sum + reply[i]) & 0xFF;
    }
    EXPECT_EQ(reply[reply.size() - 3], x);
    // The second check byte is the sum plus the XOR, mod 256. For data 0x12, 0x34 the XOR is 0x26
    // and the sum 0x46, so the bytes are 0x26 and 0x6C.
    EXPECT_EQ(reply[reply.size() - 2], (sum + x) & 0xFF);
    EXPECT_EQ(reply.back(), 0x83);
  }
  // The case's own check runs last, on a reply whose frame has already been checked.
  c.check(reply, line);
}

// Each case's name becomes the test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(EveryCode, CommandTableTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.name; });

// Fails for any code in the command table that has no TableCase, so a new command needs a case
// here.
TEST(CommandTableCoverage, EveryCodeOfTheTableHasACase) {
  for (const CommandInfo& info : AllCommands()) {
    const auto cases = Cases();
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const TableCase& c) { return c.code == info.code; }))
        << info.name;
  }
}

}  // namespace
}  // namespace rivo::sim::testing
