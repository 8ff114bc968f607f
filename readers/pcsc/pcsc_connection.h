// One connection to a card through pcsc-lite: the PC/SC context, the chosen
// reader and the card handle, kept between the reader functions' calls so that
// a key loaded by one call still opens the sector for the next.
//
// Which reader: RIVO_PCSC_READER, a part of the reader's name, when set and not
// empty; else the first reader that has a card on it.
#pragma once

#include <winscard.h>

#include <cstdint>
#include <string>

#include "readers/pcsc/storage_card.h"

namespace rivo::pcsc {

// The reader code for a PC/SC result other than SCARD_S_SUCCESS. `selecting`
// tells whether the card was being chosen (a reader that is gone then means
// there is none) or was in use (the reader went away during the operation).
int32_t CodeOfPcscResult(LONG result, bool selecting);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Ends any earlier session (the card is reset, so nothing stays authenticated),
  // chooses the reader, connects to its card and checks that it is a Mifare
  // Classic card. 0 or a reader code.
  int32_t Connect();
  bool Connected() const { return has_card_; }
  CardKind Kind() const { return kind_; }

  // Sends one command to the card and splits the answer. 0 or a reader code; a
  // response without a status word is kReaderNoAnswer.
  int32_t Transmit(const Bytes& command, Response& response);

  // Holds the card for this process for a run of commands that must not be
  // interleaved with another program's (a key load and its authentication).
  int32_t Begin();
  void End();

 private:
  int32_t EnsureContext();
  int32_t ChooseReader(std::string& reader);
  // A failed call: forgets what it made invalid and returns its reader code.
  int32_t Failed(LONG result, bool selecting);
  void Disconnect(DWORD disposition);

  SCARDCONTEXT context_ = 0;
  bool has_context_ = false;
  SCARDHANDLE card_ = 0;
  bool has_card_ = false;
  DWORD protocol_ = 0;
  CardKind kind_ = CardKind::kOther;
};

}  // namespace rivo::pcsc
