// The simulator's request parser: any bytes, fed in pieces whose sizes the input
// also decides (the first byte seeds them).
//
// Checks: every byte fed comes back exactly once, in order, in one event or in
// what Abandon() gives up at the end; every frame event is a well-formed request.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sim/frame_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const size_t piece = 1 + data[0] % 23;

  rivo::sim::FrameParser parser;
  std::vector<rivo::sim::ParseEvent> events;
  for (size_t at = 0; at < stream.size(); at += piece) {
    parser.Feed(stream.subspan(at, std::min(piece, stream.size() - at)), events);
  }
  if (auto last = parser.Abandon()) events.push_back(std::move(*last));
  if (parser.Pending() != 0) std::abort();

  std::vector<uint8_t> back;
  for (const auto& e : events) {
    if (e.bytes.empty()) std::abort();
    if (e.kind == rivo::sim::ParseEvent::Kind::kFrame &&
        (e.bytes.size() < 11 || e.bytes[0] != 0x96 || e.bytes.back() != 0x83))
      std::abort();
    back.insert(back.end(), e.bytes.begin(), e.bytes.end());
  }
  if (!std::equal(back.begin(), back.end(), stream.begin(), stream.end())) std::abort();
  return 0;
}
