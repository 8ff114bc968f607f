/*
 * Applies one decoded request to the machine's state and builds the answer. Handle dispatches on
 * the request code, sending record reads through ReadRecord and clock setting through SetClock.
 * Each success is answered through Ack (a one-byte status) or Reply (code-specific data), both
 * framed with the current machine number, and refusals come from Refuse with no reply bytes.
 * AddRecord is the other way in: it appends card-use records between requests into the same
 * state_, so a request sees every record added before it.
 */
#include "sim/machine.h"

#include <algorithm>

#include "sim/command_table.h"
#include "sim/parameter_block.h"

namespace rivo::sim {
namespace {

constexpr std::size_t kLostCardCapacity = 0xFFFF;  // the block reports the count in 16 bits
constexpr std::size_t kRecordCapacity = 0xFFFF;    // the count reply is 16 bits too

// A refusal sets refused and leaves the reply empty, so nothing goes back on the line and only the
// note tells the log why.
MachineAnswer Refuse(std::string why) { return MachineAnswer{true, std::move(why), {}}; }

// True only when d holds exactly the expected bytes: the four-iterator std::equal also compares
// lengths, so a longer or shorter d fails.
bool Bytes(const std::vector<uint8_t>& d, std::initializer_list<uint8_t> expected) {
  return std::equal(expected.begin(), expected.end(), d.begin(), d.end());
}

// Two bytes, high first: Be16(0x01, 0x2C) is 300.
unsigned Be16(uint8_t high, uint8_t low) { return (unsigned{high} << 8) | low; }

// The card number sits big-endian in bytes 1 to 4, after the marker byte at d[0], so d must hold
// at least five bytes.
uint32_t Card(const std::vector<uint8_t>& d) {
  return (uint32_t{d[1]} << 24) | (uint32_t{d[2]} << 16) | (uint32_t{d[3]} << 8) | d[4];
}

}  // namespace

// Status 0 means done and 1 means nothing there; the frame carries the machine number as it is at
// the moment the answer is built.
MachineAnswer Machine::Ack(uint8_t c, std::string note, uint8_t status) const {
  const uint8_t data[1] = {status};
  return MachineAnswer{false, std::move(note), BuildFrame(static_cast<uint8_t>(state_.number), c, data)};
}

MachineAnswer Machine::Reply(uint8_t c, std::vector<uint8_t> data, std::string note) const {
  return MachineAnswer{false, std::move(note), BuildFrame(static_cast<uint8_t>(state_.number), c, data)};
}

void Machine::AddRecord(int64_t line_seconds, std::mt19937_64& rng) {
  if (state_.records.size() >= kRecordCapacity) return;  // a full store takes no more
  // The record is stamped with the machine's clock at this line time, so an earlier SetClock moves
  // every later stamp.
  state_.records.push_back(MakeRecord(state_.next_serial, state_.ClockAt(line_seconds), state_.layout, rng));
  // Serials run from 1 to 0xFFFF and then start again at 1, never 0: after serial 0xFFFF the next
  // record gets serial 1.
  state_.next_serial = static_cast<uint16_t>(state_.next_serial == 0xFFFF ? 1 : state_.next_serial + 1);
}

// GetCurRecord reads the newest record (the last position); the other two codes take a position
// from the first three data bytes. An empty store or a position past the end gets status 1, not a
// refusal.
MachineAnswer Machine::ReadRecord(const Frame& r, int64_t /*line_seconds*/) {
  std::size_t index = 0;  // 1-based position; 0 = none
  if (r.code == code::kGetCurRecord) {
    index = state_.records.size();
  } else {
    // A 24-bit position, high byte first: data 00 01 2C asks for position 300.
    index = (std::size_t{r.data[0]} << 16) | (std::size_t{r.data[1]} << 8) | r.data[2];
  }
  if (index == 0 || index > state_.records.size()) {
    return Ack(
        r.code,
        index == 0 && r.code == code::kGetCurRecord ? "no records" : "no record at position " + std::to_string(index),
        1);
  }
  // Positions are 1-based, so position 1 is records[0].
  Record& record = state_.records[index - 1];
  // Whatever the reply carries is taken here, before the flag is set below.
  MachineAnswer answer = Reply(r.code, RecordReplyData(record, state_.layout),
                               "record " + std::to_string(index) + " serial " + std::to_string(record.serial));
  // A forced read leaves the upload flag alone; the others mark the record as read out.
  if (r.code != code::kForceGetrecord) record.flag = 1;
  return answer;
}

MachineAnswer Machine::SetClock(const Frame& r, int64_t line_seconds) {
  const auto& d = r.data;
  if (d[0] != 0x00) return Refuse("first clock byte is not 0x00");
  // The year byte is two digits, and the modulo keeps FullYear's input in range until the next
  // line checks the byte. The eighth byte is the weekday, 1 to 7.
  const CivilTime t{FullYear(d[1] % 100), d[2], d[3], d[4], d[5], d[6]};
  if (d[1] > 99 || !IsValid(t) || d[7] < 1 || d[7] > 7) return Refuse("impossible clock value");
  // The clock is kept as an offset from line time: set to T at line second 100, clock_at_start is
  // T - 100, so ClockAt(160) gives T + 60.
  state_.clock_at_start = ToSeconds(t) - line_seconds;
  state_.week = d[7];
  return Ack(r.code, "clock set to " + ToText(t));
}

// Each case checks its fixed bytes and values before it writes anything, so a refused request
// leaves state_ as it was.
MachineAnswer Machine::Handle(const Frame& r, int64_t line_seconds) {
  MachineSettings& s = state_.settings;
  const std::vector<uint8_t>& d = r.data;  // the parser guarantees the code's data length
  switch (r.code) {
    case code::kGetOneRecord:
    case code::kForceGetrecord:
    case code::kGetCurRecord: return ReadRecord(r, line_seconds);
    case code::kGetMachineParms: return MachineAnswer{false, "parameter block", BuildParameterBlock(state_)};
    case code::kGetRecordCount: {
      // The data area is zero-filled and the count goes big-endian into bytes 1 and 2: 300 records
      // give 00 01 2C. The store's capacity keeps the count within 16 bits.
      std::vector<uint8_t> data(kCountReplyLength - kFrameOverhead, 0);
      const std::size_t count = state_.records.size();
      data[1] = static_cast<uint8_t>(count >> 8);
      data[2] = static_cast<uint8_t>(count & 0xFF);
      return Reply(r.code, std::move(data), std::to_string(count) + " records");
    }
    case code::kDelALLRecord:
      // Clears the records but keeps next_serial, so later records continue the serial sequence;
      // only ErasyFlash resets it.
      if (!Bytes(d, {0xEE, 0x34, 0x56})) return Refuse("guard bytes are not EE 34 56");
      state_.records.clear();
      return Ack(r.code, "all records deleted");
    case code::kSetTime: return SetClock(r, line_seconds);
    case code::kSetOneDisplay:
    case code::kSetDisplay: {
      if (d[0] != 0x00) return Refuse("first byte is not 0x00");
      if (d[1] < 1 || d[1] > 4) return Refuse("display mode " + std::to_string(d[1]) + " unknown");
      s.display_mode = d[1];
      // The broadcast form is applied but answered with an empty reply, while refused stays false.
      if (r.code == code::kSetDisplay) return MachineAnswer{false, "display mode set (broadcast)", {}};
      return Ack(r.code, "display mode set");
    }
    case code::kSetConsumerType: s.charging_mode = d[0]; return Ack(r.code, "charging mode set");
    case code::kSetInfrared:
      if (d[0] != 0x00) return Refuse("first byte is not 0x00");
      s.infrared_mode = d[1];
      // Echoes the stored mode after the 0x00 byte.
      return Reply(r.code, {0x00, s.infrared_mode}, "infrared mode set");
    case code::kErasyFlash:
      if (!Bytes(d, {0xEE, 0x12, 0x34})) return Refuse("guard bytes are not EE 12 34");
      state_.records.clear();
      state_.lost_cards.clear();
      // Unlike DelALLRecord, a flash erase also clears the lost-card list and restarts serials at
      // 1; settings are kept.
      state_.next_serial = 1;
      ++state_.flash_erases;
      return Ack(r.code, "flash erased");
    case code::kDeloneRecord: {
      // Each position byte is followed later by its bitwise inverse: position 5 arrives as 00 00
      // 05 FF FA.
      if (d[0] != 0x00 || d[3] != (d[1] ^ 0xFF) || d[4] != (d[2] ^ 0xFF)) {
        return Refuse("position bytes and their inverted copies disagree");
      }
      const std::size_t position = Be16(d[1], d[2]);
      if (position == 0 || position > state_.records.size()) {
        return Ack(r.code, "no record at position " + std::to_string(position), 1);
      }
      // Erasing shifts later records down one position, so the record at position 6 becomes
      // position 5.
      state_.records.erase(state_.records.begin() + static_cast<std::ptrdiff_t>(position - 1));
      return Ack(r.code, "record " + std::to_string(position) + " deleted");
    }
    case code::kRenMachineNum: {
      if (d[0] != 0x00) return Refuse("first byte is not 0x00");
      if (d[1] == kBroadcastMachine) return Refuse("0 is the broadcast address");
      // The acknowledgement is built before the number changes, so it goes out under the old
      // address the client used.
      MachineAnswer answer = Ack(r.code, "renumbered to " + std::to_string(d[1]));
      state_.number = d[1];
      return answer;
    }
    case code::kSetCostIn:
      if (d[0] != 0x00) return Refuse("first byte is not 0x00");
      s.interval = d[1];
      return Ack(r.code, "charging interval set");
    case code::kSetLevelMoney:
      // Rates arrive as 03, the three rates, then their three inverses; all must match or no rate
      // is set.
      if (d[0] != 0x03 || d[4] != (d[1] ^ 0xFF) || d[5] != (d[2] ^ 0xFF) || d[6] != (d[3] ^ 0xFF)) {
        return Refuse("rates and their inverted copies disagree");
      }
      s.rate_a = d[1];
      s.rate_b = d[2];
      s.rate_c = d[3];
      return Ack(r.code, "rates set");
    case code::kSetDayMaxmoney:
    case code::kSetMaxaddMoney: {
      // The amount comes in three bytes, and only values whose top byte is 0 fit the 16-bit
      // setting.
      if (d[0] != 0x00) return Refuse("amount above 65535");
      const auto amount = static_cast<uint16_t>(Be16(d[1], d[2]));
      if (r.code == code::kSetDayMaxmoney) {
        s.day_max = amount;
        return Ack(r.code, "daily limit set");
      }
      s.max_topup = amount;
      // Unlike the daily limit, the top-up answer echoes the two amount bytes.
      return Reply(r.code, {d[1], d[2]}, "maximum top-up set");
    }
    case code::kDownUsers:
    case code::kDelOneLoseCard: {
      if (d[0] != 0x01) return Refuse("first byte is not 0x01");
      const uint32_t card = Card(d);
      auto& list = state_.lost_cards;
      const auto found = std::find(list.begin(), list.end(), card);
      if (r.code == code::kDelOneLoseCard) {
        // Removing a card that is not listed is still acknowledged.
        if (found != list.end()) list.erase(found);
        return Ack(r.code, "lost card removed");
      }
      // A card already listed is acknowledged but not added twice, and the capacity check applies
      // only to a new card.
      if (found == list.end()) {
        if (list.size() >= kLostCardCapacity) return Refuse("lost-card list full");
        list.push_back(card);
      }
      return Ack(r.code, "lost card added");
    }
    case code::kSetUsersModal:
      if (d[0] != 0xEE || d[2] != (d[1] ^ 0xFF)) return Refuse("mode and its inverted copy disagree");
      if (d[1] < 1 || d[1] > 2) return Refuse("user-list mode " + std::to_string(d[1]) + " unknown");
      s.user_list_mode = d[1];
      return Ack(r.code, "user-list mode set");
    case code::kDelAllLoseCard:
      if (!Bytes(d, {0xEE, 0x12, 0x34})) return Refuse("guard bytes are not EE 12 34");
      state_.lost_cards.clear();
      return Ack(r.code, "lost-card list cleared");
    case code::kSetSpareShow:
      if (d[0] < 1 || d[0] > 2) return Refuse("spare show " + std::to_string(d[0]) + " unknown");
      s.spare_show = d[0];
      return Ack(r.code, "spare show set");
    case code::kSetPulseValue:
      s.pulse_value = static_cast<uint16_t>(Be16(d[0], d[1]));
      return Ack(r.code, "pulse value set");
    case code::kSetInfraredNoCard: s.infrared_no_card = d[0]; return Ack(r.code, "infrared without card set");
    case code::kSetInfraredDistance: {
      // A distance beyond the sensor's reach is set to its reach; the reply tells both.
      s.infrared_distance = static_cast<uint16_t>(std::min<unsigned>(Be16(d[0], d[1]), s.infrared_max));
      // For example, a request for 1500 with infrared_max 1000 stores 1000 and replies 03 E8 03
      // E8.
      const uint16_t v = s.infrared_distance;
      const uint16_t m = s.infrared_max;
      return Reply(r.code,
                   {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(m >> 8),
                    static_cast<uint8_t>(m & 0xFF)},
                   "infrared distance set to " + std::to_string(v));
    }
    case code::kSetMachineWorkMode:
      if (d[0] < 1 || d[0] > 5) return Refuse("work mode " + std::to_string(d[0]) + " unknown");
      s.work_mode = d[0];
      return Ack(r.code, "work mode set");
    // A restart only counts; no state is cleared.
    case code::kReStart: ++state_.restarts; return Ack(r.code, "restarted");
    case code::kRevertFactroy:
      if (!Bytes(d, {0xEE, 0xAB, 0xCD})) return Refuse("guard bytes are not EE AB CD");
      // Only the settings return to defaults; records, lost cards, the serial and the machine
      // number are kept.
      s = MachineSettings{};
      ++state_.factory_resets;
      return Ack(r.code, "factory settings restored");
    case code::kResetRecordFlags:
      for (Record& record : state_.records) record.flag = 0;
      return Ack(r.code, "record flags reset");
    case code::kSetOpenTest:
      s.open_test_time = static_cast<uint16_t>(Be16(d[0], d[1]));
      return Ack(r.code, "water-release test");
    case code::kSetChkFlowmeter: s.flowmeter_check = d[0]; return Ack(r.code, "flowmeter check set");
    // Any code without a case here is refused, with no reply.
    default: return Refuse("no handler for this code");
  }
}

}  // namespace rivo::sim
