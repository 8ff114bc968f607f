// A few million random and mutated bytes: the parser must neither crash nor stall, must
// account for every byte exactly once, and may only call well-formed requests frames.
#include <gtest/gtest.h>

#include <random>

#include "sim/command_table.h"
#include "sim/frame.h"
#include "sim/frame_parser.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim {
namespace {

// Valid requests of every code, then flipped, dropped, duplicated and cut bytes, noise.
std::vector<uint8_t> MutatedStream(std::mt19937_64& rng, std::size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + 64);
  const auto commands = AllCommands();
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  while (out.size() < size) {
    const int what = percent(rng);
    if (what < 15) {  // plain noise
      for (int i = 0; i < 1 + percent(rng) % 20; ++i) out.push_back(static_cast<uint8_t>(byte(rng)));
      continue;
    }
    const CommandInfo& c = commands[static_cast<std::size_t>(byte(rng)) % commands.size()];
    std::vector<uint8_t> data(c.data_length);
    for (auto& b : data) b = static_cast<uint8_t>(byte(rng));
    std::vector<uint8_t> f = testing::Request(static_cast<uint8_t>(byte(rng)), c.code, data);
    if (what < 55) {
      const int flips = 1 + percent(rng) % 3;
      for (int i = 0; i < flips; ++i)
        f[static_cast<std::size_t>(byte(rng)) % f.size()] = static_cast<uint8_t>(byte(rng));
    } else if (what < 65) {
      f.resize(static_cast<std::size_t>(byte(rng)) % f.size());
    } else if (what < 70) {
      f.erase(f.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(byte(rng)) % f.size()));
    } else if (what < 75) {
      f[7] = static_cast<uint8_t>(byte(rng));
    }
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

void CheckStream(const std::vector<uint8_t>& input, std::mt19937_64& rng, std::size_t& frames) {
  FrameParser parser;
  std::vector<ParseEvent> events;
  std::vector<uint8_t> seen;
  seen.reserve(input.size());
  std::uniform_int_distribution<std::size_t> chunk(1, 300);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min(chunk(rng), input.size() - at);
    events.clear();
    parser.Feed(std::span<const uint8_t>(input.data() + at, n), events);
    at += n;
    for (const ParseEvent& e : events) {
      ASSERT_FALSE(e.bytes.empty());
      seen.insert(seen.end(), e.bytes.begin(), e.bytes.end());
      if (e.kind == ParseEvent::Kind::kFrame) {
        ++frames;
        // A frame must rebuild to exactly the bytes it consumed.
        ASSERT_EQ(BuildFrame(e.frame.machine, e.frame.code, e.frame.data), e.bytes);
        const CommandInfo* info = FindCommand(e.frame.code);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->data_length, e.frame.data.size());
      }
    }
    // Never holds more than the longest frame it would wait for.
    ASSERT_LE(parser.Pending(), kFrameOverhead + kMaxRequestData);
  }
  if (auto rest = parser.Abandon()) seen.insert(seen.end(), rest->bytes.begin(), rest->bytes.end());
  ASSERT_EQ(seen, input);
}

TEST(FrameParserFuzz, RandomBytes) {
  std::mt19937_64 rng(20240601);
  std::vector<uint8_t> input(1'500'000);
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : input) b = static_cast<uint8_t>(byte(rng));
  // Sprinkle headers so the frame paths run too.
  for (std::size_t i = 0; i + 4 < input.size(); i += 97)
    std::copy(kFrameHeader.begin(), kFrameHeader.end(), input.begin() + static_cast<std::ptrdiff_t>(i));
  std::size_t frames = 0;
  CheckStream(input, rng, frames);
}

TEST(FrameParserFuzz, MutatedRequests) {
  std::mt19937_64 rng(7);
  const std::vector<uint8_t> input = MutatedStream(rng, 2'000'000);
  std::size_t frames = 0;
  CheckStream(input, rng, frames);
  // The untouched requests in the mix must still be found between the broken ones.
  EXPECT_GT(frames, input.size() / 200);
}

}  // namespace
}  // namespace rivo::sim
