// A virtual reader for one test: a card image in a folder of its own, and the
// control bound to the built reader library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/reader/card_image.h"
#include "sim/reader/mifare_card.h"

namespace rivo::testkit {

class VirtualReaderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts a fresh card on the reader (every sector with the transport key).
  vcard::MifareCard PlaceFreshCard(uint32_t uid);
  void Save(const vcard::MifareCard& card);
  vcard::MifareCard LoadCard();
  // The image file byte for byte ("" when there is none).
  std::string ImageBytes() const;

  static vcard::Key TransportKey();
  static vcard::Key CardKeyOf(uint32_t uid);

  std::string folder;
  std::string image_path;
  std::vector<std::string> critical;  // critical messages the control showed
};

}  // namespace rivo::testkit
