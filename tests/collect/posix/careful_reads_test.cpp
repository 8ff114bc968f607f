// What the collector makes of each reply, with a scripted machine on a pseudo-terminal:
// one read is enough unless the record's date is not a real one (then two must
// agree); a record placed at another position is a stale reply, refused, and the
// position is read again.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include "collect/careful_reads.h"
#include "collect/record_fields.h"
#include "control/rivo.h"
#include "tests/support/pty_pair.h"

namespace rivo::testkit {
namespace {

// A 30-byte record reply: leading number n, card 1000 + n, amount n hundredths, the
// date and time as given (year byte 26 = 2026), the record byte `flag`.
std::vector<uint8_t> RecordReply(int n, int month, int flag = 0) {
  std::vector<uint8_t> r = {0x96, 0x34, 0x55, 0x88, 0x01, 0xFF, 0x32, 0x13};
  r.resize(30, 0);
  r[9] = static_cast<uint8_t>(n >> 8);
  r[10] = static_cast<uint8_t>(n);
  r[13] = static_cast<uint8_t>((1000 + n) >> 8);
  r[14] = static_cast<uint8_t>(1000 + n);
  r[15] = 26;
  r[16] = static_cast<uint8_t>(month);
  r[17] = 12;
  r[18] = 8;
  r[22] = static_cast<uint8_t>(n);
  r[25] = static_cast<uint8_t>(flag);
  r[29] = 0x83;
  return r;
}

const std::vector<uint8_t> kNoReply;

struct ReadCase {
  const char* name;
  std::vector<std::vector<uint8_t>> replies;  // one per request, in order; empty: no answer
  std::string expected;                       // "" when the position is missing
  std::string why;                            // the reason given when it is missing
};

TEST(CarefulReads, AReplyCountsOnlyWhenItCanBeThisPositionsRecord) {
  const std::string a = "1|2026-03-12 08:00:00|00001001|0.01|0";
  const std::string a_invalid = "1|26-13-12 8:0:0|00001001|0.01|0";
  const std::string b = "2|2026-03-12 08:00:00|00001002|0.02|0";
  // Record 2 is placed at position 2 already; position 1 is read.
  const std::map<std::string, int> placed = {{collect::RecordKey(b), 2}};
  // clang-format off
  const ReadCase cases[] = {
      {"clean line, one read", {RecordReply(1, 3)}, a, ""},
      {"a real unreal date: two reads agree, the first is kept", {RecordReply(1, 13), RecordReply(1, 13, 1)}, a_invalid, ""},
      {"an unreal date that a second read contradicts",
       {RecordReply(1, 13), RecordReply(3, 3, 1)}, "3|2026-03-12 08:00:00|00001003|0.03|1", ""},
      {"after a failure the position is read again at once", {kNoReply, RecordReply(1, 3, 1)}, "1|2026-03-12 08:00:00|00001001|0.01|1", ""},
      {"another position's record is refused, the position read again", {RecordReply(2, 3), RecordReply(1, 3)}, a, ""},
      {"only stale replies", {RecordReply(2, 3), RecordReply(2, 3), RecordReply(2, 3, 1), RecordReply(2, 3)}, "", "only stale replies"},
      {"no two reads agree within the attempts",
       {RecordReply(1, 13), RecordReply(3, 13), RecordReply(4, 13), RecordReply(5, 13)}, "", "no two reads agreed"},
      {"no reply", {kNoReply, kNoReply, kNoReply, kNoReply}, "", "no reply"},
  };
  // clang-format on
  for (const ReadCase& c : cases) {
    PtyPair pty;
    ScopedComEnv env(61, pty.SlavePath());
    CRivo control;
    ASSERT_EQ(control.OpenComm(61, 9600), 0) << control.LastError();
    control.SetDelaytime(1);
    collect::CarefulReader reader(control, 61, "", collect::ReadPolicy{4, 0.5});
    int answered = 0;
    std::thread machine([&] {
      for (const auto& reply : c.replies) {
        if (pty.Read(3000).empty()) return;
        ++answered;
        if (!reply.empty()) pty.Write(reply);
      }
    });
    const auto text = reader.ReadRecord(1, 1, collect::Layout::kStandard, [&](const std::string& key) {
      const auto it = placed.find(key);
      return it == placed.end() ? std::nullopt : std::optional<int>(it->second);
    });
    machine.join();
    control.CloseComm(61);
    EXPECT_EQ(text.value_or(""), c.expected) << c.name << ": " << reader.LastError();
    if (!c.why.empty()) EXPECT_EQ(reader.LastError().rfind(c.why, 0), 0u) << c.name << ": " << reader.LastError();
    EXPECT_EQ(answered, static_cast<int>(c.replies.size())) << c.name << ": every scripted request was made";
  }
}

}  // namespace
}  // namespace rivo::testkit
