// The reader functions' work on a Mifare Classic card through a PC/SC reader.
//
// Every call after the selection first reads the UID of the card on the reader
// again and goes on only when it is the card the operation started with, so a
// card swapped between two calls is never written.
#pragma once

#include <cstdint>

#include "readers/pcsc/pcsc_connection.h"

namespace rivo::pcsc {

class MifareReader {
 public:
  // Selects the card and reports its serial number: the 4 UID bytes in the order
  // the card sends them, the first the most significant (as the virtual reader's
  // cards carry them in block 0).
  int32_t GetGuid(uint32_t& serial);
  // Authenticates `sector` of the selected card with key A `key6`.
  int32_t LoadKey(int32_t sector, const uint8_t* key6);
  int32_t ReadBlock(int32_t block, uint8_t* out16, uint32_t serial);
  // Refuses block 0 and sector trailers: a data write never touches keys.
  int32_t WriteBlock(int32_t block, const uint8_t* data16, uint32_t serial);
  // Writes the sector trailer with the new key A, keeping its access bits and
  // key B as the card reports them; refuses a trailer under which key A could not
  // write key A or read key B (rewriting it could lock the sector).
  int32_t ChangeKeyA(int32_t sector, const uint8_t* key6, uint32_t serial);

 private:
  // Reads the UID of the card on the reader into `serial`.
  int32_t ReadUid(uint32_t& serial);
  // 0 when the card on the reader is still the one with `serial`.
  int32_t SameCard(uint32_t serial);
  int32_t Authenticate(int32_t sector, const uint8_t* key6);
  int32_t Run(Command command, const Bytes& apdu, Response& response);
  bool ValidSector(int32_t sector) const;
  bool ValidBlock(int32_t block) const;

  Connection connection_;
  uint32_t selected_serial_ = 0;
};

}  // namespace rivo::pcsc
