// A test on the private PC/SC stack: a folder for card images, the reader
// library bound by RIVO_READER_LIB, and the library's functions at hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/cards/reader_api.h"
#include "sim/reader/mifare_card.h"
#include "tests/readers/pcsc/pcsc_stack.h"

namespace rivo::testkit {

// The five functions (and the text function) of one built reader library.
struct ReaderLibrary {
  explicit ReaderLibrary(const char* path);
  cards::RFGetGuidFn get_guid = nullptr;
  cards::RFLoadKeyFn load_key = nullptr;
  cards::RFReadCharFn read_char = nullptr;
  cards::RFWriteCharFn write_char = nullptr;
  cards::RFChangePassAFn change_pass_a = nullptr;
  cards::RFErrorTextFn error_text = nullptr;
};

class PcscTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A card image in the test's folder: a fresh card (the transport key in every
  // sector), with sector 15 keyed for this system when `keyed`.
  std::string MakeImage(const std::string& name, uint32_t uid, bool keyed = false);
  void Save(const std::string& image, const vcard::MifareCard& card);
  vcard::MifareCard Load(const std::string& image);
  static std::string Bytes(const std::string& image);  // the file byte for byte

  // Puts the card on the PC/SC reader (asserting that pcscd sees it).
  void Place(const std::string& image, const std::vector<std::string>& extra = {});

  static vcard::Key TransportKey();
  static vcard::Key CardKeyOf(uint32_t uid);

  PcscStack* stack = nullptr;
  std::string folder;
  static const ReaderLibrary& Pcsc();
};

}  // namespace rivo::testkit
