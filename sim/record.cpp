/*
 * Builds the consumption records the simulator serves, and the reply bytes for them.
 * RecordReplyData lays one record into the 19 data bytes of a reply, following the table in
 * record.h. MakeRecord draws one random record, and GenerateRecords first spaces a run of times
 * back from a given moment and then fills in one record per time, in serial order. All randomness
 * comes from the caller's generator, so a fixed seed gives the same records every time.
 */
#include "sim/record.h"

#include "sim/frame.h"

namespace rivo::sim {
namespace {

constexpr std::size_t kRecordDataLength = 19;

uint8_t Byte(uint32_t value, int shift) { return static_cast<uint8_t>((value >> shift) & 0xFF); }

}  // namespace

std::vector<uint8_t> RecordReplyData(const Record& r, RecordLayout layout) {
  std::vector<uint8_t> data(kRecordDataLength, 0);
  // Maps a reply index onto the data vector by subtracting kDataOffset, so the assignments below
  // use the same indices as the layout table; any position left unassigned stays 0.
  auto at = [&](std::size_t reply_index) -> uint8_t& { return data[reply_index - kDataOffset]; };
  at(9) = Byte(r.serial, 8);
  at(10) = Byte(r.serial, 0);
  at(12) = Byte(r.card, 16);
  at(13) = Byte(r.card, 8);
  at(14) = Byte(r.card, 0);
  // Keeps the two-digit year in 0..99 even for a negative year: 2024 gives 24, and -1 gives (-1 +
  // 100) % 100 = 99.
  at(15) = static_cast<uint8_t>(((r.time.year % 100) + 100) % 100);
  at(16) = static_cast<uint8_t>(r.time.month);
  at(17) = static_cast<uint8_t>(r.time.day);
  at(18) = static_cast<uint8_t>(r.time.hour);
  at(19) = static_cast<uint8_t>(r.time.minute);
  at(20) = static_cast<uint8_t>(r.time.second);
  if (layout == RecordLayout::kStandard) {
    // Only the low 16 bits of amount are written here; any higher bits are dropped.
    at(21) = Byte(r.amount, 8);
    at(22) = Byte(r.amount, 0);
  } else {
    at(21) = r.charger;
    at(22) = Byte(r.amount, 16);
    at(23) = Byte(r.amount, 8);
    at(24) = Byte(r.amount, 0);
  }
  at(25) = r.flag;
  return data;
}

Record MakeRecord(uint16_t serial, const CivilTime& time, RecordLayout layout, std::mt19937_64& rng) {
  // A small pool of cards, as on a real site where the same people come back.
  std::uniform_int_distribution<uint32_t> card_index(0, 39);
  Record r;
  r.serial = serial;
  // 40 possible cards, 100001 + k * 7919 for k 0..39; the largest, 408842, fits the 24-bit card
  // field.
  r.card = 100001 + card_index(rng) * 7919;
  r.time = time;
  if (layout == RecordLayout::kStandard) {
    r.amount = std::uniform_int_distribution<uint32_t>(5, 2000)(rng);
  } else {
    r.amount = std::uniform_int_distribution<uint32_t>(100, 200000)(rng);
    r.charger = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 10)(rng));
  }
  return r;
}

std::vector<Record> GenerateRecords(int count, const CivilTime& until, RecordLayout layout, std::mt19937_64& rng) {
  std::vector<Record> records;
  if (count <= 0) return records;
  std::uniform_int_distribution<int64_t> gap_seconds(120, 3 * 3600);
  std::vector<int64_t> gaps(static_cast<std::size_t>(count));
  for (auto& g : gaps) g = gap_seconds(rng);
  int64_t t = ToSeconds(until);
  std::vector<int64_t> times(gaps.size());
  // Walks backward from until, so the last record lies one gap before it and times rise with
  // serial: with until T and gaps {600, 300}, the times are T-900 and T-300.
  for (std::size_t i = gaps.size(); i-- > 0;) {
    t -= gaps[i];
    times[i] = t;
  }
  // Every gap is drawn before any record, so the gap draws and the record draws take separate,
  // fixed stretches of the generator's sequence.
  records.reserve(gaps.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    records.push_back(MakeRecord(static_cast<uint16_t>(i + 1), FromSeconds(times[i]), layout, rng));
  }
  return records;
}

}  // namespace rivo::sim
