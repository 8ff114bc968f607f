/*
 * Reads the peer's stream one byte at a time through a state machine whose state stays in the
 * Reader between calls, so an IAC sequence split across two Feed calls picks up where it stopped.
 * Line bytes go to `data`; each completed negotiation or subnegotiation goes to `events`, and the
 * subnegotiation being gathered waits in sub_ until IAC SE. A fault, once recorded, ends this
 * call's loop and every later one.
 */
#include "control/serial/telnet_reader.h"

namespace rivo::serial::telnet {

// state_ is left as it is; Broken() keeps any further byte from being read, so the half-built
// payload is only released.
void Reader::Fail(std::string why) {
  fault_ = std::move(why);
  sub_.payload.clear();
}

void Reader::Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data, std::vector<Event>& events) {
  // The check is made before each byte, so bytes after a fault in the same call reach neither
  // `data` nor `events`.
  for (size_t i = 0; i < count && !Broken(); ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          data.push_back(b);
        }
        break;
      case State::kCommand:
        // Back to data by default, so an unknown command takes just this one byte.
        state_ = State::kData;
        if (b == kIac) {
          data.push_back(kIac);
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSubOption;
        }
        // Any other command (NOP, GA, a stray SE, one we do not know) carries
        // nothing for the line and is passed over.
        break;
      case State::kOption:
        // Any option value is passed on; Session decides what to answer.
        events.push_back(Event{false, verb_, b, {}});
        state_ = State::kData;
        break;
      case State::kSubOption:
        sub_ = Event{true, 0, b, {}};
        state_ = State::kSubData;
        break;
      case State::kSubData:
        if (b == kIac) {
          state_ = State::kSubCommand;
        } else if (sub_.payload.size() >= kLongestSubnegotiation) {
          Fail("a subnegotiation longer than " + std::to_string(kLongestSubnegotiation) + " bytes");
        } else {
          sub_.payload.push_back(b);
        }
        break;
      case State::kSubCommand:
        if (b == kSe) {
          events.push_back(std::move(sub_));
          sub_ = Event{};
          state_ = State::kData;
        } else if (b != kIac) {
          // After IAC inside a subnegotiation only SE or a second IAC is allowed.
          Fail("command " + std::to_string(b) + " inside a subnegotiation");
        } else if (sub_.payload.size() >= kLongestSubnegotiation) {
          Fail("a subnegotiation longer than " + std::to_string(kLongestSubnegotiation) + " bytes");
        } else {
          // IAC IAC is one 0xFF in the payload and counts against the limit.
          sub_.payload.push_back(kIac);
          state_ = State::kSubData;
        }
        break;
    }
  }
}

}  // namespace rivo::serial::telnet
