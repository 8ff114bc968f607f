/*
 * Tests how a virtual card is stored on disk as a text image under the fixture's image_path and
 * folder. A saved card, with its open key session, loads back equal, and a missing file reads as
 * no card. A save writes a new file and renames it over the old one, leaves the old image when
 * that fails, and creates missing folders. Damaged texts are refused with an error naming the part
 * that is wrong. The default path comes from RIVO_VCARD, then XDG_DATA_HOME, then HOME.
 */
#include "sim/reader/card_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/sim/reader/reader_fixture.h"

namespace rivo::vcard {
namespace {

using CardImage = testkit::VirtualReaderTest;

// Sector 15 is authenticated before the save and left open, so comparing GetState checks that the
// session is stored and restored, not only the blocks.
TEST_F(CardImage, SavedCardLoadsBackWithItsSession) {
  MifareCard card = MifareCard::Fresh(0x0000ABCD, TransportKey());
  ASSERT_EQ(card.Authenticate(15, TransportKey()), CardStatus::kOk);
  Block block{};
  block.fill(0x5A);
  ASSERT_EQ(card.WriteBlock(60, block), CardStatus::kOk);
  Save(card);
  EXPECT_EQ(LoadCard().GetState(), card.GetState());
}

TEST_F(CardImage, MissingFileIsNoCard) {
  EXPECT_EQ(LoadCardImage(image_path).status, ImageStatus::kNoCard);
  PlaceFreshCard(1);
  // Removing reports success as an empty error text, both here with a card present and below when
  // there is none.
  EXPECT_EQ(RemoveCardImage(image_path), "");
  EXPECT_EQ(LoadCardImage(image_path).status, ImageStatus::kNoCard);
  EXPECT_EQ(RemoveCardImage(image_path), "");  // nothing to take off
}

// A save writes a new file and renames it over the old one: whoever has the old
// image open keeps reading the whole old card, never a half-written one.
TEST_F(CardImage, SaveReplacesTheFileAtomically) {
  PlaceFreshCard(0x11111111);
  const std::string old_text = ImageBytes();
  struct stat before {};
  ASSERT_EQ(stat(image_path.c_str(), &before), 0);
  const int fd = open(image_path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  PlaceFreshCard(0x22222222);

  // The buffer is 16 bytes longer than the old text, so a longer new image read through the old
  // descriptor would show up as a mismatch.
  std::string seen(old_text.size() + 16, '\0');
  const ssize_t n = pread(fd, seen.data(), seen.size(), 0);
  close(fd);
  ASSERT_GE(n, 0);
  seen.resize(static_cast<size_t>(n));
  EXPECT_EQ(seen, old_text);
  struct stat after {};
  ASSERT_EQ(stat(image_path.c_str(), &after), 0);
  // A new inode proves the path now names another file, which a rename gives and a rewrite in
  // place would not.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(LoadCard().Uid(), 0x22222222u);
  // Nothing but the image is left in the folder.
  int files = 0;
  // Checks that no temporary file is left beside the image.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().string(), image_path);
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(CardImage, FailedSaveLeavesTheOldImage) {
  PlaceFreshCard(0x11111111);
  const std::string old_text = ImageBytes();
  // The new file cannot be made where a folder of its name stands.
  std::filesystem::create_directory(image_path + ".new." + std::to_string(getpid()));
  EXPECT_NE(SaveCardImage(image_path, MifareCard::Fresh(0x22222222, TransportKey())), "");
  EXPECT_EQ(ImageBytes(), old_text);
}

TEST_F(CardImage, SaveCreatesTheFolder) {
  const std::string nested = folder + "/a/b/vcard.json";
  ASSERT_EQ(SaveCardImage(nested, MifareCard::Fresh(3, TransportKey())), "");
  EXPECT_EQ(LoadCardImage(nested).status, ImageStatus::kOk);
}

TEST_F(CardImage, DamagedImagesAreUnreadableWithAReason) {
  const std::string good = ImageText(MifareCard::Fresh(0x0000ABCD, TransportKey()));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Each case changes one spot of a good image. The expectation fails if the text to replace is
    // missing, so a case cannot silently stay a good image.
    return text.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "JSON"},
      {"{\"uid\": 1", "JSON"},
      {replaced("rivo-vcard 1", "rivo-vcard 9"), "format"},
      {replaced("\"0000ABCD\"", "\"ABCD\""), "uid"},
      {replaced("\"0000ABCD\"", "\"0000ABCG\""), "uid"},
      {replaced("\"00000000000000000000000000000000\",", ""), "blocks"},
      {replaced("\"00000000000000000000000000000000\"", "\"0000000000000000000000000000000Z\""), "block"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CardFromImageText(c.text, error).has_value()) << c.text;
    // The error must contain the keyword for what is wrong. Empty or cut text fails as JSON, a
    // changed version as format, a short or non-hex uid as uid, a removed block entry as blocks,
    // and a bad digit as block.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(CardImage, DefaultPathFollowsTheEnvironment) {
  // The first expectation relies on the environment the fixture sets up. Once RIVO_VCARD is unset
  // XDG_DATA_HOME decides, and without that HOME does.
  EXPECT_EQ(DefaultImagePath(), image_path);
  unsetenv("RIVO_VCARD");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved_xdg = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DefaultImagePath(), "/data/home/rivo/vcard.json");
  unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(DefaultImagePath(), std::string(home) + "/.local/share/rivo/vcard.json");
  }
  // Only XDG_DATA_HOME is put back, and only if it had been set.
  if (xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

}  // namespace
}  // namespace rivo::vcard
