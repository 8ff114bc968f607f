/*
 * Keeps one pcsc-lite context and card handle: Connect revalidates or creates the context, picks a
 * reader, connects in shared mode and sorts the card by its ATR, and Transmit, Begin and End then
 * work on that handle. Most failing PC/SC calls go through Failed, which maps the result to a
 * reader code and drops the state it made invalid, so the next Connect starts over. has_context_
 * and has_card_ guard each release and disconnect, so the destructor touches only handles still
 * held.
 */
#include "readers/pcsc/pcsc_connection.h"

#include <reader.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "control/cards/reader_codes.h"

namespace rivo::pcsc {
namespace {

using namespace rivo::cards;

std::string ReaderFragment() {
  // An unset variable and an empty one both give an empty text, which ChooseReader treats as no
  // name filter.
  const char* fragment = std::getenv("RIVO_PCSC_READER");
  return fragment ? fragment : "";
}

// The names in a PC/SC multi-string: texts one after another, each ended by a
// zero, the list ended by an empty text.
std::vector<std::string> SplitMultiString(const std::vector<char>& multi) {
  std::vector<std::string> names;
  // Stops at the list's empty text or at the buffer's end; for "A\0B\0\0", at goes 0, 2, 4 and
  // yields A then B.
  for (size_t at = 0; at < multi.size() && multi[at] != '\0';) {
    std::string name(&multi[at]);
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

int32_t CodeOfPcscResult(LONG result, bool selecting) {
  switch (result) {
    case SCARD_S_SUCCESS: return kReaderOk;
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED: return kReaderNoService;
    case SCARD_E_NO_READERS_AVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE: return selecting ? kReaderNoReader : kReaderRemoved;
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_REMOVED_CARD: return kReaderNoCard;
    case SCARD_E_SHARING_VIOLATION: return kReaderBusy;
    case SCARD_W_UNSUPPORTED_CARD:
    case SCARD_E_PROTO_MISMATCH: return kReaderNotMifare;
    // Any result not listed here becomes kReaderNoAnswer.
    default: return kReaderNoAnswer;
  }
}

Connection::~Connection() {
  Disconnect(SCARD_LEAVE_CARD);
  if (has_context_) SCardReleaseContext(context_);
}

int32_t Connection::Failed(LONG result, bool selecting) {
  const int32_t code = CodeOfPcscResult(result, selecting);
  if (code == kReaderNoService) {
    // The daemon is gone: its context and handles mean nothing to a new one.
    has_card_ = false;
    if (has_context_) SCardReleaseContext(context_);
    has_context_ = false;
  } else if (code != kReaderBusy) {
    Disconnect(SCARD_LEAVE_CARD);
  }
  return code;
}

void Connection::Disconnect(DWORD disposition) {
  if (has_card_) SCardDisconnect(card_, disposition);
  // Cleared even when SCardDisconnect fails, so a handle is never disconnected twice.
  has_card_ = false;
}

int32_t Connection::EnsureContext() {
  // A kept context is checked first, so one from a stopped daemon is replaced, not used.
  if (has_context_ && SCardIsValidContext(context_) == SCARD_S_SUCCESS) return kReaderOk;
  has_context_ = false;
  // The card handle belonged to the old context, so it is forgotten with it.
  has_card_ = false;
  const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
  if (result != SCARD_S_SUCCESS) return CodeOfPcscResult(result, true);
  has_context_ = true;
  return kReaderOk;
}

int32_t Connection::ChooseReader(std::string& reader) {
  DWORD size = 0;
  // The first call, with no buffer, asks only for the size; the second fills the buffer.
  LONG result = SCardListReaders(context_, nullptr, nullptr, &size);
  std::vector<char> multi(size);
  if (result == SCARD_S_SUCCESS) result = SCardListReaders(context_, nullptr, multi.data(), &size);
  if (result != SCARD_S_SUCCESS) return Failed(result, true);
  multi.resize(size);

  std::vector<std::string> names = SplitMultiString(multi);
  if (const std::string fragment = ReaderFragment(); !fragment.empty()) {
    // With a filter, the first matching name wins whether or not a card is on it, and no match is
    // kReaderNoReader.
    for (const std::string& name : names) {
      if (name.find(fragment) != std::string::npos) {
        reader = name;
        return kReaderOk;
      }
    }
    return kReaderNoReader;
  }
  if (names.empty()) return kReaderNoReader;

  // A zero time-out with every state unknown answers at once with each reader's state.
  std::vector<SCARD_READERSTATE> states(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    states[i].szReader = names[i].c_str();
    states[i].dwCurrentState = SCARD_STATE_UNAWARE;
  }
  result = SCardGetStatusChange(context_, 0, states.data(), static_cast<DWORD>(states.size()));
  if (result != SCARD_S_SUCCESS) return Failed(result, true);
  // The first reader, in listed order, that reports a card present is chosen.
  for (size_t i = 0; i < names.size(); ++i) {
    if (states[i].dwEventState & SCARD_STATE_PRESENT) {
      reader = names[i];
      return kReaderOk;
    }
  }
  return kReaderNoCard;
}

int32_t Connection::Connect() {
  // A new selection starts a new session: resetting the card drops whatever an
  // earlier key opened, as taking the card off and putting it back would.
  Disconnect(SCARD_RESET_CARD);
  std::string reader;
  // Only a context held before this call earns the retry; a first failure to reach the service is
  // reported at once.
  const bool had_context = has_context_;
  int32_t code = EnsureContext();
  if (code == kReaderOk) code = ChooseReader(reader);
  // A context from a daemon that has since restarted fails once: try a new one.
  if (code == kReaderNoService && had_context && EnsureContext() == kReaderOk) code = ChooseReader(reader);
  if (code != kReaderOk) return code;

  // Either protocol is accepted; protocol_ keeps the one agreed, which picks the PCI in Transmit.
  LONG result = SCardConnect(context_, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                             &card_, &protocol_);
  if (result != SCARD_S_SUCCESS) return Failed(result, true);
  has_card_ = true;

  std::array<uint8_t, MAX_ATR_SIZE> atr{};
  DWORD atr_length = atr.size();
  DWORD state = 0, protocol = 0, name_length = 0;
  // No name buffer is given: only the state, protocol and ATR are wanted, and atr_length comes
  // back as the real length.
  result = SCardStatus(card_, nullptr, &name_length, &state, &protocol, atr.data(), &atr_length);
  if (result != SCARD_S_SUCCESS) return Failed(result, true);
  kind_ = KindOfAtr(atr.data(), atr_length);
  if (kind_ == CardKind::kOther) {
    // Dropping the handle makes later Transmit and Begin calls return kReaderNoCard.
    Disconnect(SCARD_LEAVE_CARD);
    return kReaderNotMifare;
  }
  return kReaderOk;
}

int32_t Connection::Transmit(const Bytes& command, Response& response) {
  if (!has_card_) return kReaderNoCard;
  const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
  // 256 data bytes plus the two status bytes.
  std::array<uint8_t, 258> answer{};
  DWORD length = answer.size();
  const LONG result =
      SCardTransmit(card_, pci, command.data(), static_cast<DWORD>(command.size()), nullptr, answer.data(), &length);
  if (result != SCARD_S_SUCCESS) return Failed(result, false);
  std::optional<Response> split = SplitResponse(answer.data(), length);
  // Fewer than two bytes carry no status word.
  if (!split) return kReaderNoAnswer;
  response = std::move(*split);
  return kReaderOk;
}

int32_t Connection::Begin() {
  if (!has_card_) return kReaderNoCard;
  const LONG result = SCardBeginTransaction(card_);
  return result == SCARD_S_SUCCESS ? kReaderOk : Failed(result, false);
}

void Connection::End() {
  // Its result is ignored; Hold calls End only after Begin succeeded.
  if (has_card_) SCardEndTransaction(card_, SCARD_LEAVE_CARD);
}

}  // namespace rivo::pcsc
