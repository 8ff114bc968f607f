// What the virtual reader does with a card image path that names something else:
// an endless device, a pipe, a folder, a huge file, a text of another kind, or a
// card image whose contents are broken. Each gets its own reader code and a
// message saying what is wrong; nothing blocks, and no C++ exception reaches the
// caller of the reader library's C functions.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "control/cards/reader_binding.h"
#include "control/rivo.h"
#include "control/cards/reader_codes.h"
#include "tests/sim/reader/reader_fixture.h"
#include "tests/support/within_seconds.h"

namespace rivo::vcard {
namespace {

using HostileImage = testkit::VirtualReaderTest;
using namespace rivo::cards;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string GoodImage() { return ImageText(MifareCard::Fresh(0x0000ABCD, {1, 2, 3, 4, 5, 6})); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST_F(HostileImage, WhatIsNotACardImageIsToldApartFromADamagedOne) {
  const std::string folder_path = folder + "/sub";
  ASSERT_EQ(mkdir(folder_path.c_str(), 0700), 0);
  const std::string large = folder + "/large.json";
  Write(large, GoodImage() + std::string(1 << 20, ' '));
  const std::string text = folder + "/text.json";
  Write(text, "not a card");
  const std::string other_json = folder + "/other.json";
  Write(other_json, "{\"format\": 1, \"uid\": [1]}");
  const std::string broken_block = folder + "/block.json";
  Write(broken_block, Replaced(GoodImage(), "\"00000000000000000000000000000000\"", "\"00\""));
  const std::string broken_uid = folder + "/uid.json";
  Write(broken_uid, Replaced(GoodImage(), "\"0000ABCD\"", "7"));

  const struct {
    std::string path;
    ImageStatus status;
    const char* reason;
  } cases[] = {
      {"/dev/zero", ImageStatus::kNotACardImage, "not a regular file"},
      {folder_path, ImageStatus::kNotACardImage, "not a regular file"},
      {large, ImageStatus::kNotACardImage, "larger than"},
      {text, ImageStatus::kNotACardImage, "not a card image"},
      {other_json, ImageStatus::kNotACardImage, "not a card image"},
      {broken_block, ImageStatus::kDamaged, "block"},
      {broken_uid, ImageStatus::kDamaged, "uid"},
  };
  for (const auto& c : cases) {
    const LoadedImage loaded = LoadCardImage(c.path);
    EXPECT_EQ(loaded.status, c.status) << c.path << ": " << loaded.error;
    EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(c.path), std::string::npos) << "names the path: " << loaded.error;
  }
}

TEST_F(HostileImage, ANamedPipeIsRefusedWithoutBlocking) {
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const LoadedImage loaded =
      testkit::WithinSeconds([&] { return LoadCardImage(fifo); }, [&] { std::ofstream(fifo) << "x"; });
  EXPECT_EQ(loaded.status, ImageStatus::kNotACardImage) << loaded.error;
}

struct ReaderCase {
  const char* what;
  std::string text;  // the image's contents; "" for /dev/zero
  int32_t code;
  const char* message_has;
};

class HostileImageReader : public HostileImage, public testing::WithParamInterface<ReaderCase> {};

// Through the built libUsbMf010.so as the control binds it.
TEST_P(HostileImageReader, EveryFunctionAnswersTheImagesCode) {
  const ReaderCase& c = GetParam();
  if (c.text.empty()) {
    setenv("RIVO_VCARD", "/dev/zero", 1);
  } else {
    Write(image_path, c.text);
  }
  uint32_t serial = 0x55;
  const Key key{1, 2, 3, 4, 5, 6};
  Block block{};
  EXPECT_EQ(cards::ReaderGetGuid(serial), c.code);
  EXPECT_EQ(serial, 0x55u);
  EXPECT_EQ(cards::ReaderLoadKey(15, key.data()), c.code);
  EXPECT_EQ(cards::ReaderReadBlock(60, block.data(), serial), c.code);
  EXPECT_EQ(cards::ReaderWriteBlock(60, block.data(), serial), c.code);
  EXPECT_EQ(cards::ReaderChangeKeyA(15, key.data(), serial), c.code);
  const std::string message = cards::ReaderCodeText(c.code);
  EXPECT_NE(message.find(c.message_has), std::string::npos) << message;
  if (!c.text.empty()) {
    std::ifstream in(image_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text) << "the image is left as it was";
  }

  // The control tells the operator what the reader said, not just "no card".
  CRivo rivo;
  EXPECT_EQ(rivo.IniCard(1), -2);
  EXPECT_NE(rivo.LastError().find(c.message_has), std::string::npos) << rivo.LastError();
  EXPECT_NE(rivo.LastError().find("reader code " + std::to_string(c.code)), std::string::npos) << rivo.LastError();
}

INSTANTIATE_TEST_SUITE_P(
    Images, HostileImageReader,
    testing::Values(ReaderCase{"an endless device", "", kReaderNotACardImage, "no card image"},
                    ReaderCase{"another text", "not a card", kReaderNotACardImage, "no card image"},
                    // A format that is not text once threw out of the C function.
                    ReaderCase{"a format that is no text", "{\"format\": 1}", kReaderNotACardImage, "no card image"},
                    ReaderCase{"a damaged block", Replaced(GoodImage(), "\"00000000000000000000000000000000\"", "5"),
                               kReaderDamagedImage, "damaged"},
                    ReaderCase{"a session out of range",
                               Replaced(GoodImage(), "\"authenticated_sector\": null", "\"authenticated_sector\": 99"),
                               kReaderDamagedImage, "damaged"}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST_F(HostileImage, TheCodesOfOrdinaryFailuresHaveTextsToo) {
  EXPECT_NE(cards::ReaderCodeText(kReaderNoCard), "");
  EXPECT_NE(cards::ReaderCodeText(kReaderAuthenticationFailed), "");
  EXPECT_NE(cards::ReaderCodeText(kReaderNoCard), cards::ReaderCodeText(kReaderAuthenticationFailed));
}

}  // namespace
}  // namespace rivo::vcard
