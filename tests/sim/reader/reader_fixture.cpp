/*
 * Gives each test a private temporary folder holding one card image, points RIVO_VCARD at that
 * image and RIVO_READER_LIB at the built reader library, and collects the control's critical
 * messages in `critical`; TearDown undoes each of these and deletes the folder. The test and the
 * reader library share that one image file: the test writes it with PlaceFreshCard or Save and
 * inspects it with LoadCard or ImageBytes.
 */
#include "tests/sim/reader/reader_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/cards/card_constants.h"
#include "control/cards/card_key.h"
#include "control/cards/reader_binding.h"
#include "control/host/host_seams.h"
#include "control/protocol/hex_text.h"
#include "tests/support/card_keys.h"

namespace rivo::testkit {

void VirtualReaderTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rivo-vcard-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` names the created folder afterwards; if it
  // fails, the assertion ends SetUp.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  image_path = folder + "/vcard.json";
  setenv("RIVO_VCARD", image_path.c_str(), 1);
  setenv("RIVO_READER_LIB", RIVO_TEST_READER_LIB, 1);
  host::SetCriticalMessage([this](const std::string& text) { critical.push_back(text); });
}

void VirtualReaderTest::TearDown() {
  host::SetCriticalMessage(nullptr);
  unsetenv("RIVO_VCARD");
  unsetenv("RIVO_READER_LIB");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

vcard::Key VirtualReaderTest::TransportKey() { return TransportKeyBytes(); }

vcard::Key VirtualReaderTest::CardKeyOf(uint32_t uid) { return CardKeyBytes(uid); }

vcard::MifareCard VirtualReaderTest::PlaceFreshCard(uint32_t uid) {
  vcard::MifareCard card = vcard::MifareCard::Fresh(uid, TransportKey());
  Save(card);
  return card;
}

void VirtualReaderTest::Save(const vcard::MifareCard& card) { ASSERT_EQ(vcard::SaveCardImage(image_path, card), ""); }

vcard::MifareCard VirtualReaderTest::LoadCard() {
  vcard::LoadedImage image = vcard::LoadCardImage(image_path);
  EXPECT_EQ(image.status, vcard::ImageStatus::kOk) << image.error;
  return image.card ? *image.card : vcard::MifareCard(vcard::MifareCard::State{});
}

std::string VirtualReaderTest::ImageBytes() const {
  std::ifstream in(image_path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace rivo::testkit
