/*
 * Turns the bytes a client writes into timed pieces of bytes to write back, with one slot per
 * machine holding its Machine, its resolved fault set, its own random stream and its answer delay.
 * Receive feeds the parser and sends each complete frame to HandleFrame, which logs it, routes it
 * by machine number (broadcast, absent, silent or answering) and hands any reply to Transmit.
 * Transmit applies the machine's faults and cuts the reply into Pieces with waits. Every random
 * choice comes from a stream derived from options.seed, so one seed and one input sequence give
 * the same pieces. RunTraffic adds records between requests on a stream of its own.
 */
#include "sim/line_engine.h"

#include <algorithm>
#include <cmath>

#include "sim/command_table.h"

namespace rivo::sim {
namespace {

// Independent, reproducible streams from one seed.
uint64_t Mix(uint64_t seed, uint64_t stream) {
  // Scrambles the seed with a stream number, so each stream number yields a different, unrelated
  // generator seed from the same options.seed.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Per-machine streams add the machine number to a base (kRecords + 3 for machine 3); Validate
// keeps numbers at 1-255, so the bases never overlap.
enum Stream : uint64_t { kRecords = 0x100, kFaults = 0x200, kLine = 0x300, kTraffic = 0x400 };

// Probabilities of 0 or 1 return without drawing, so a fault left at 0 takes nothing from the
// stream; raising one from 0 shifts every later draw for that seed.
bool Chance(std::mt19937_64& rng, double p) {
  if (p <= 0) return false;
  if (p >= 1) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

// Both ends are inclusive: Between(rng, 1, 3) yields 1, 2 or 3.
int Between(std::mt19937_64& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

std::vector<uint8_t> Noise(std::mt19937_64& rng, int count) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count));
  for (auto& b : bytes) b = static_cast<uint8_t>(Between(rng, 0, 255));
  return bytes;
}

// A code missing from the command table is named "?" in log notes.
std::string CodeName(uint8_t c) {
  const CommandInfo* info = FindCommand(c);
  return info ? std::string(info->name) : "?";
}

}  // namespace

LineEngine::LineEngine(const LineOptions& options, FrameLog& log, SimClock::time_point start)
    : options_(options),
      log_(log),
      start_(start),
      line_faults_(ResolveFaults(options.faults, 0)),
      line_rng_(Mix(options.seed, kLine)),
      traffic_rng_(Mix(options.seed, kTraffic)),
      next_traffic_(start + options.traffic) {
  // Every machine starts from the same clock, read once here when no start time is given.
  const CivilTime clock = options.clock_start.value_or(LocalNow());
  for (int n : options.machines) {
    MachineState state;
    state.number = n;
    state.generation = options.generation;
    const bool charger = std::find(options.charger_machines.begin(), options.charger_machines.end(), n) !=
                         options.charger_machines.end();
    state.layout = charger ? RecordLayout::kCharger : RecordLayout::kStandard;
    state.clock_at_start = ToSeconds(clock);
    // Each machine's generated records depend only on the seed and its own number, so adding or
    // removing another machine leaves them unchanged.
    std::mt19937_64 record_rng(Mix(options.seed, kRecords + static_cast<uint64_t>(n)));
    state.records = GenerateRecords(options.records, clock, state.layout, record_rng);
    // With 25 records the next serial is 26; at the maximum of 65535 records it wraps to 1.
    state.next_serial = static_cast<uint16_t>(state.records.size() % 0xFFFF + 1);
    const auto delay = options.machine_answer_delay.find(n);
    // Slots keep the order of options.machines, which is the order Machines() reports.
    slots_.push_back(Slot{Machine(std::move(state)), ResolveFaults(options.faults, n),
                          std::mt19937_64(Mix(options.seed, kFaults + static_cast<uint64_t>(n))),
                          delay == options.machine_answer_delay.end() ? options.answer_delay : delay->second});
  }
}

double LineEngine::Seconds(SimClock::time_point now) const {
  return std::chrono::duration<double>(now - start_).count();
}

void LineEngine::Log(SimClock::time_point now, Direction direction, std::vector<uint8_t> bytes, Verdict verdict,
                     int machine, std::string note) {
  log_.Add(LogEntry{Seconds(now), direction, std::move(bytes), verdict, machine, std::move(note)});
}

// Linear search by current number, which a rename can change, so lookups are repeated for every
// frame.
LineEngine::Slot* LineEngine::FindSlot(int number) {
  for (Slot& slot : slots_) {
    if (slot.machine.Number() == number) return &slot;
  }
  return nullptr;
}

const MachineState* LineEngine::Find(int number) const {
  for (const Slot& slot : slots_) {
    if (slot.machine.Number() == number) return &slot.machine.State();
  }
  return nullptr;
}

std::vector<MachineState> LineEngine::Machines() const {
  std::vector<MachineState> states;
  for (const Slot& slot : slots_) states.push_back(slot.machine.State());
  return states;
}

std::vector<Piece> LineEngine::Receive(std::span<const uint8_t> bytes, SimClock::time_point now) {
  std::vector<Piece> out;
  // Once vanished, incoming bytes are dropped without being parsed or logged.
  if (vanished_) return out;
  std::vector<ParseEvent> events;
  // One read can yield several events, such as skipped noise, then a frame, then a rejected frame.
  parser_.Feed(bytes, events);
  for (ParseEvent& event : events) {
    switch (event.kind) {
      case ParseEvent::Kind::kSkipped:
        Log(now, Direction::kIn, std::move(event.bytes), Verdict::kSkipped, -1, "");
        break;
      case ParseEvent::Kind::kRejected:
        Log(now, Direction::kIn, std::move(event.bytes), Verdict::kRejected, -1, std::move(event.reason));
        break;
      case ParseEvent::Kind::kFrame:
        HandleFrame(event, now, out);
        ++frames_;
        // Counts every parsed frame, broadcasts and frames to absent machines included. With
        // vanish_after 5, the fifth frame is still handled and its pieces returned, but later
        // events from the same read are neither handled nor logged.
        if (line_faults_.vanish_after != 0 && frames_ >= line_faults_.vanish_after) {
          vanished_ = true;
          Log(now, Direction::kOut, {}, Verdict::kVanished, -1,
              "the device vanishes after " + std::to_string(frames_) + " frames");
          return out;
        }
        break;
    }
  }
  return out;
}

void LineEngine::AbandonPartialFrame(SimClock::time_point now) {
  // Abandon yields an event only when bytes were pending; they are logged as rejected.
  if (auto event = parser_.Abandon()) {
    Log(now, Direction::kIn, std::move(event->bytes), Verdict::kRejected, -1, std::move(event->reason));
  }
}

void LineEngine::Echo(const FaultSet& faults, std::mt19937_64& rng, const std::vector<uint8_t>& request, int machine,
                      std::vector<Piece>& out) {
  // The echo is pushed before any reply, so the client reads its own request back first.
  if (Chance(rng, faults.echo)) out.push_back(Piece{{}, request, Verdict::kEcho, machine, "echo"});
}

void LineEngine::HandleFrame(const ParseEvent& event, SimClock::time_point now, std::vector<Piece>& out) {
  // A held tail goes out first with no wait, ahead of the echo and the reply to this frame. It is
  // logged when sent, not when it was cut off.
  if (!held_tail_.empty()) {
    // The tail of the previous reply, held back until this request came.
    log_.Add(LogEntry{Seconds(now), Direction::kOut, held_tail_, Verdict::kAnswered, held_tail_machine_,
                      "tail of the previous reply"});
    out.push_back(Piece{{}, std::move(held_tail_), Verdict::kReply, held_tail_machine_, "tail of the previous reply"});
    held_tail_.clear();
  }
  const Frame& frame = event.frame;
  const int number = frame.machine;
  // Whole seconds since start are the time the machine is handed as its clock.
  const auto line_seconds = static_cast<int64_t>(std::floor(Seconds(now)));
  const std::string name = CodeName(frame.code);

  // A broadcast never gets a reply. Slot faults and slot frame counts are not consulted, only the
  // line's echo fault, and the note keeps only the last machine's refusal.
  if (number == kBroadcastMachine) {
    std::string note = name + " to every machine";
    if (frame.code == code::kSetDisplay) {
      for (Slot& slot : slots_) {
        const MachineAnswer answer = slot.machine.Handle(frame, line_seconds);
        if (answer.refused) note = name + ": " + answer.note;
      }
    } else {
      note = name + " ignored: only the display is set by broadcast";
    }
    Log(now, Direction::kIn, event.bytes, Verdict::kBroadcast, number, std::move(note));
    Echo(line_faults_, line_rng_, event.bytes, number, out);
    return;
  }

  Slot* slot = FindSlot(number);
  // An unknown number is logged and gets no reply, but the line's echo fault can still fire.
  if (slot == nullptr) {
    Log(now, Direction::kIn, event.bytes, Verdict::kNoMachine, number, name);
    Echo(line_faults_, line_rng_, event.bytes, number, out);
    return;
  }
  // Counted before the check, so with vanish_after 3 a machine answers its first three frames and
  // is silent from the fourth.
  ++slot->frames;
  const FaultSet& faults = slot->faults;
  if (faults.silent || (faults.vanish_after != 0 && slot->frames > faults.vanish_after)) {
    Log(now, Direction::kIn, event.bytes, Verdict::kSilent, number, name);
    Echo(faults, slot->rng, event.bytes, number, out);
    return;
  }

  MachineAnswer answer;
  // A rename to a number another slot holds is refused here; renaming a machine to its own number
  // goes on to the machine.
  if (frame.code == code::kRenMachineNum && frame.data[1] != number && FindSlot(frame.data[1]) != nullptr) {
    // Two machines under one number would answer on top of each other.
    answer = MachineAnswer{true, "number " + std::to_string(frame.data[1]) + " is taken on this line", {}};
  } else {
    answer = slot->machine.Handle(frame, line_seconds);
  }
  Log(now, Direction::kIn, event.bytes, answer.refused ? Verdict::kRefused : Verdict::kAnswered, number,
      name + ": " + answer.note);
  Echo(faults, slot->rng, event.bytes, number, out);
  // An empty reply means no answer, so Transmit draws nothing from the slot's stream.
  if (!answer.reply.empty()) Transmit(*slot, event.bytes, std::move(answer.reply), out, Seconds(now));
}

void LineEngine::Transmit(Slot& slot, const std::vector<uint8_t>& /*request*/, std::vector<uint8_t> reply,
                          std::vector<Piece>& out, double time) {
  const FaultSet& f = slot.faults;
  std::mt19937_64& rng = slot.rng;
  // The machine byte at reply index 4 names the pieces and log entries.
  const int number = static_cast<int>(reply[4]);
  // Draws happen in a fixed order: drop, late, short or long, garbage, tail, split, pause, noise.
  // Reordering them changes what a given seed produces. A dropped reply is only logged and stops
  // all further draws.
  if (Chance(rng, f.drop)) {
    log_.Add(LogEntry{time, Direction::kOut, std::move(reply), Verdict::kDropped, number, "dropped"});
    return;
  }
  std::chrono::microseconds wait = slot.answer_delay;
  std::string note;
  if (Chance(rng, f.late)) {
    wait += options_.late_by;
    note += "late ";
  }
  if (Chance(rng, f.short_reply)) {
    // The cut is at most size - 1, so at least one byte remains; a 30-byte reply loses 1 to 3.
    const int cut = std::min(Between(rng, 1, 3), static_cast<int>(reply.size()) - 1);
    reply.resize(reply.size() - static_cast<std::size_t>(cut));
    note += "short by " + std::to_string(cut) + " ";
  } else if (Chance(rng, f.long_reply)) {
    const int extra = Between(rng, 1, 3);
    const std::vector<uint8_t> tail = Noise(rng, extra);
    reply.insert(reply.end(), tail.begin(), tail.end());
    note += "long by " + std::to_string(extra) + " ";
  }
  if (Chance(rng, f.garbage)) {
    const int count = Between(rng, 1, 8);
    const std::vector<uint8_t> noise = Noise(rng, count);
    reply.insert(reply.begin(), noise.begin(), noise.end());
    note += "after " + std::to_string(count) + " noise bytes ";
  }
  // The tail is cut after the garbage, short and long steps, so it is the last 1-3 bytes that
  // would have been sent. Requiring more than 4 bytes leaves at least 2 in this reply.
  if (reply.size() > 4 && Chance(rng, f.tail)) {
    const int count = Between(rng, 1, 3);
    held_tail_.assign(reply.end() - count, reply.end());
    held_tail_machine_ = number;
    reply.resize(reply.size() - static_cast<std::size_t>(count));
    note += "tail of " + std::to_string(count) + " held back ";
  }
  std::vector<std::size_t> cuts;
  // A split makes 2 to 4 pieces, capped at the byte count, from distinct cut positions drawn until
  // enough. For example, a 30-byte reply with cuts 7 and 19 yields bytes 0-7, 7-19 and 19-30.
  if (reply.size() >= 2 && Chance(rng, f.split)) {
    const int pieces = std::min(Between(rng, 2, 4), static_cast<int>(reply.size()));
    while (cuts.size() + 1 < static_cast<std::size_t>(pieces)) {
      const auto at = static_cast<std::size_t>(Between(rng, 1, static_cast<int>(reply.size()) - 1));
      if (std::find(cuts.begin(), cuts.end(), at) == cuts.end()) cuts.push_back(at);
    }
    std::sort(cuts.begin(), cuts.end());
  }
  // A pause inside the reply: one more cut, with a gap of its own.
  std::size_t pause_at = 0;
  std::chrono::microseconds pause{0};
  // The pause adds a cut, kept in sorted order; when it lands on a split cut, that cut's gap
  // becomes the pause instead of split_gap.
  if (reply.size() >= 2 && Chance(rng, f.pause)) {
    pause_at = static_cast<std::size_t>(Between(rng, 1, static_cast<int>(reply.size()) - 1));
    pause = std::chrono::milliseconds(Between(rng, 1, 20));
    if (std::find(cuts.begin(), cuts.end(), pause_at) == cuts.end()) {
      cuts.insert(std::upper_bound(cuts.begin(), cuts.end(), pause_at), pause_at);
    }
    note += "paused " + std::to_string(pause.count() / 1000) + " ms at byte " + std::to_string(pause_at) + " ";
  }
  // The final cut closes the last piece, so an unsplit reply goes out as one piece.
  cuts.push_back(reply.size());
  if (!note.empty()) note.pop_back();
  std::size_t begin = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    Piece piece;
    // The first piece waits the answer delay (plus late_by when late), a piece starting at the
    // pause cut waits the pause, and any other waits split_gap. pause_at 0 cannot match, since
    // every cut is at least 1.
    piece.wait = i == 0 ? wait : cuts[i - 1] == pause_at ? pause : std::chrono::microseconds(options_.split_gap);
    piece.bytes.assign(reply.begin() + static_cast<std::ptrdiff_t>(begin),
                       reply.begin() + static_cast<std::ptrdiff_t>(cuts[i]));
    piece.machine = number;
    piece.note = cuts.size() > 1 ? "piece " + std::to_string(i + 1) + "/" + std::to_string(cuts.size()) : "";
    if (!note.empty()) piece.note = piece.note.empty() ? note : note + ", " + piece.note;
    out.push_back(std::move(piece));
    begin = cuts[i];
  }
  // The noise burst follows the reply as a piece of its own, 1-20 bytes after a 5-50 ms wait.
  if (Chance(rng, f.noise)) {
    // Line noise between replies.
    Piece burst;
    burst.wait = std::chrono::milliseconds(Between(rng, 5, 50));
    burst.bytes = Noise(rng, Between(rng, 1, 20));
    burst.machine = number;
    burst.note = "noise burst";
    out.push_back(std::move(burst));
  }
}

std::optional<SimClock::time_point> LineEngine::NextTrafficAt() const {
  // Nothing is due when traffic is 0 or there are no machines; the empty check also keeps the
  // index range in RunTraffic valid.
  if (options_.traffic.count() <= 0 || slots_.empty()) return std::nullopt;
  return next_traffic_;
}

void LineEngine::RunTraffic(SimClock::time_point now) {
  if (!NextTrafficAt()) return;
  // Every record added in one call gets the same stamp, even when several periods have passed.
  const auto line_seconds = static_cast<int64_t>(std::floor(Seconds(now)));
  // After a long stall (a stopped process) the line does not make up for lost time.
  if (now - next_traffic_ > 10 * options_.traffic) next_traffic_ = now;
  while (next_traffic_ <= now) {
    // The machine is picked uniformly, and the same stream fills the record, so traffic depends on
    // the seed and the times of the calls.
    const auto index = std::uniform_int_distribution<std::size_t>(0, slots_.size() - 1)(traffic_rng_);
    slots_[index].machine.AddRecord(line_seconds, traffic_rng_);
    next_traffic_ += options_.traffic;
  }
}

}  // namespace rivo::sim
