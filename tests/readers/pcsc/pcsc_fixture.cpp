/*
 * Implements the PcscTest fixture that every PC/SC reader test builds on. SetUp gets the one
 * PcscStack of the process, makes a temporary folder for this test's card images and points
 * RIVO_READER_LIB at the built reader library; TearDown takes any card off, clears the environment
 * variables and deletes the folder. Tests make card images with MakeImage, edit them through Load
 * and Save, put them on the reader with Place, and call the library through Pcsc(), which loads it
 * once per process.
 */
#include "tests/readers/pcsc/pcsc_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/cards/card_constants.h"
#include "sim/reader/card_image.h"
#include "tests/support/card_keys.h"

namespace rivo::testkit {

namespace fs = std::filesystem;

ReaderLibrary::ReaderLibrary(const char* path) {
  // RTLD_NOW resolves every undefined symbol at load time, so a broken library fails here rather
  // than on its first call; RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(dlerror());
  get_guid = reinterpret_cast<cards::RFGetGuidFn>(dlsym(handle, "RFGetGuid"));
  load_key = reinterpret_cast<cards::RFLoadKeyFn>(dlsym(handle, "RFLoadKey"));
  read_char = reinterpret_cast<cards::RFReadCharFn>(dlsym(handle, "RFReadChar"));
  write_char = reinterpret_cast<cards::RFWriteCharFn>(dlsym(handle, "RFWriteChar"));
  change_pass_a = reinterpret_cast<cards::RFChangePassAFn>(dlsym(handle, "RFChangePassA"));
  error_text = reinterpret_cast<cards::RFErrorTextFn>(dlsym(handle, "RFErrorText"));
}

const ReaderLibrary& PcscTest::Pcsc() {
  // Built on the first call and kept for the whole process; if the constructor throws, the
  // function-local static is not initialized and the next call tries again.
  static const ReaderLibrary library(RIVO_TEST_PCSC_LIB);
  return library;
}

void PcscTest::SetUp() {
  std::string why;
  stack = PcscStack::Shared(why);
  if (!stack) {
    // As root (CI) the stack must run; elsewhere the machine may forbid namespaces.
    if (geteuid() == 0) FAIL() << why;
    GTEST_SKIP() << why;
  }
  std::string pattern = (fs::temp_directory_path() / "rivo-pcsc-cards-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the folder it created.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  setenv("RIVO_READER_LIB", RIVO_TEST_PCSC_LIB, 1);
  // Cleared so that a reader name set by an earlier test cannot steer this one to another slot.
  unsetenv("RIVO_PCSC_READER");
}

void PcscTest::TearDown() {
  // The stack outlives each test, so the card comes off here and the next test starts with an
  // empty slot.
  if (stack) stack->RemoveCard();
  unsetenv("RIVO_READER_LIB");
  unsetenv("RIVO_PCSC_READER");
  unsetenv("RIVO_VCARD");
  std::error_code ec;
  if (!folder.empty()) fs::remove_all(folder, ec);
}

vcard::Key PcscTest::TransportKey() { return TransportKeyBytes(); }

vcard::Key PcscTest::CardKeyOf(uint32_t uid) { return CardKeyBytes(uid); }

std::string PcscTest::MakeImage(const std::string& name, uint32_t uid, bool keyed) {
  const std::string image = folder + "/" + name + ".json";
  vcard::MifareCard card = vcard::MifareCard::Fresh(uid, TransportKey());
  if (keyed) card.SetKeyA(cards::constants::kUserSector, CardKeyOf(uid));
  Save(image, card);
  return image;
}

void PcscTest::Save(const std::string& image, const vcard::MifareCard& card) {
  // A non-empty error text from SaveCardImage fails the test at once.
  ASSERT_EQ(vcard::SaveCardImage(image, card), "");
}

vcard::MifareCard PcscTest::Load(const std::string& image) {
  vcard::LoadedImage loaded = vcard::LoadCardImage(image);
  EXPECT_EQ(loaded.status, vcard::ImageStatus::kOk) << loaded.error;
  // When the image does not load, the failure is recorded and an empty-state card is returned so
  // that the test can carry on.
  return loaded.card ? *loaded.card : vcard::MifareCard(vcard::MifareCard::State{});
}

std::string PcscTest::Bytes(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PcscTest::Place(const std::string& image, const std::vector<std::string>& extra) {
  ASSERT_TRUE(stack->PlaceCard(image, extra)) << "pcscd did not see the card";
}

}  // namespace rivo::testkit
