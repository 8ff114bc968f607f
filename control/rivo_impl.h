// The private half of CRivo: the state a control keeps between calls and the steps
// every device method shares (refuse, build the frame, run the exchange, say why).
// Only the control's own sources include it; hosts see control/rivo.h alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "control/cards/card_state.h"
#include "control/protocol/exchange.h"
#include "control/protocol/exchange_mode.h"
#include "control/rivo.h"

namespace rivo {

namespace protocol {
struct CommandDescriptor;
}  // namespace protocol

struct RIVO_LOCAL CRivo::Impl {
  // Runs one command: refuses a machine number outside 0..255, else builds the frame
  // from `data`, runs the exchange cycle and sets LastError from the outcome.
  // Returns 0 with the reply, or -1.
  int32_t Run(const protocol::CommandDescriptor& command, int16_t port, int64_t machine, const Bytes& data,
              Bytes& reply);
  int32_t Run(const protocol::CommandDescriptor& command, int16_t port, int64_t machine, const Bytes& data);
  // The request frame of `command`; nullopt (LastError set) when `data` is not the
  // size its row gives, so a method that built the wrong data sends nothing.
  std::optional<Bytes> Request(const protocol::CommandDescriptor& command, int64_t machine, const Bytes& data);
  // A command whose data is `prefix` and then one argument of `width` bytes, high
  // byte first; a value outside 0..max is refused under the argument's name.
  int32_t RunValue(const protocol::CommandDescriptor& command, int16_t port, int64_t machine, const char* name,
                   int64_t value, int64_t max, int width, const Bytes& prefix = {});
  // The exchange mode for a port: this control's, with what the environment adds.
  protocol::ExchangeMode ModeFor(int16_t port);
  // LastError's text for an exchange that brought no reply, by how it ended.
  std::string ExchangeFailure(const char* method, int16_t port, int64_t machine, double limit);
  // Refuses a machine number outside 0..255 (sets LastError, returns false).
  bool MachineOk(int64_t machine) { return InRange("machine number", machine, 0, 255); }
  // Refuses a value outside lo..hi: sets LastError and returns false.
  bool InRange(const char* name, int64_t value, int64_t lo, int64_t hi);
  void Fail(std::string text) { last_error_ = std::move(text); }
  void Succeed() { last_error_.clear(); }

  // The card methods (control/cards/card_methods.cpp).
  int32_t IniCard(int32_t nType);
  int32_t CretaeUserCard(int32_t cardType, const std::string& cardMoney, int32_t cardNo);
  int32_t ReadUserCard(int32_t& cardType, std::string& cardMoney, int32_t& cardNo);
  // Reads the serial number of the card on the reader into card_; false (LastError
  // set) when there is no card.
  bool CardOnReader();
  // Sets LastError (and shows the text to the operator if asked); returns -1.
  int32_t ReaderRuntimeError(const std::string& text, bool tell_operator);
  static void ClearCardBlock(std::array<uint8_t, 16>& block) { block.fill(0); }

  int32_t delaytime_ = 5;
  protocol::ExchangeMode mode_;
  std::function<void(const std::string&)> notify_;
  std::string last_error_;
  protocol::ExchangeState work_;
  cards::CardState card_;
};

}  // namespace rivo
