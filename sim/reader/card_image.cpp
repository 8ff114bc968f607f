/*
 * Turns a MifareCard's state into the JSON card image and back, and moves that text to and from a
 * file through the system's image file functions. ImageText writes hex in upper case.
 * CardFromImageText accepts either case, but checks each field's type and exact length before it
 * builds a card. LoadCardImage folds the file outcome and the parse outcome into one ImageStatus.
 * SaveCardImage creates the folder first, because the atomic replace needs it to exist.
 */
#include "sim/reader/card_image.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "sim/reader/image_file.h"

namespace rivo::vcard {
namespace {

constexpr const char* kFormat = "rivo-vcard 1";

// Two upper-case digits per byte, high nibble first: {0x0A, 0xFF} gives "0AFF".
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// Refuses any text that is not exactly two digits per byte, such as 7 digits for a 4-byte uid;
// `out` may be partly written when it fails.
bool FromHex(const std::string& text, uint8_t* out, size_t n) {
  if (text.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    const int hi = DigitValue(text[2 * i]);
    const int lo = DigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

}  // namespace

std::string DefaultImagePath() {
  if (const char* path = std::getenv("RIVO_VCARD"); path && *path) return path;
  return UserDataFolder() + "/rivo/vcard.json";
}

std::string ImageText(const MifareCard& card) {
  const MifareCard::State& state = card.GetState();
  nlohmann::json blocks = nlohmann::json::array();
  for (const Block& block : state.memory) blocks.push_back(Hex(block.data(), block.size()));
  // The uid is written most significant byte first, so 0x0000ABCD becomes "0000ABCD" and is read
  // back in the same order.
  const uint8_t uid[4] = {static_cast<uint8_t>(state.uid >> 24), static_cast<uint8_t>(state.uid >> 16),
                          static_cast<uint8_t>(state.uid >> 8), static_cast<uint8_t>(state.uid)};
  nlohmann::json image = {
      {"format", kFormat}, {"uid", Hex(uid, 4)}, {"authenticated_sector", nullptr}, {"blocks", blocks}};
  if (state.authenticated_sector) image["authenticated_sector"] = *state.authenticated_sector;
  // Indenting by one space puts each block on its own line; the trailing newline ends the file.
  return image.dump(1) + "\n";
}

std::optional<MifareCard> CardFromImageText(const std::string& text, std::string& error, bool* damaged) {
  if (damaged) *damaged = false;
  // With exceptions off, text that is not JSON parses to a discarded value, and the check below
  // treats that as not a card image.
  const nlohmann::json image = nlohmann::json::parse(text, nullptr, false);
  const auto format = image.is_object() ? image.find("format") : image.end();
  if (image.is_discarded() || !image.is_object() || format == image.end() || !format->is_string() ||
      format->get<std::string>() != kFormat) {
    error = "not a card image (a JSON object of format \"" + std::string(kFormat) + "\")";
    return std::nullopt;
  }
  // From here on the text is an image of the format: what is wrong is damage.
  if (damaged) *damaged = true;
  MifareCard::State state;
  uint8_t uid[4];
  const auto uid_it = image.find("uid");
  if (uid_it == image.end() || !uid_it->is_string() || !FromHex(uid_it->get<std::string>(), uid, 4)) {
    error = "damaged card image: uid is not 8 hexadecimal digits";
    return std::nullopt;
  }
  state.uid = static_cast<uint32_t>(uid[0]) << 24 | static_cast<uint32_t>(uid[1]) << 16 |
              static_cast<uint32_t>(uid[2]) << 8 | uid[3];
  const auto blocks = image.find("blocks");
  // Exactly kBlocks entries are required; a list of 63 or 65 counts as damage and is neither
  // padded nor cut.
  if (blocks == image.end() || !blocks->is_array() || blocks->size() != kBlocks) {
    error = "damaged card image: blocks is not a list of 64 blocks";
    return std::nullopt;
  }
  for (size_t i = 0; i < kBlocks; ++i) {
    const auto& block = (*blocks)[i];
    if (!block.is_string() || !FromHex(block.get<std::string>(), state.memory[i].data(), 16)) {
      error = "damaged card image: block " + std::to_string(i) + " is not 32 hexadecimal digits";
      return std::nullopt;
    }
  }
  const auto auth = image.find("authenticated_sector");
  if (auth != image.end() && !auth->is_null()) {
    // The range is checked on the 64-bit value before it is narrowed to int, so a value like 2^40
    // is refused rather than wrapping into 0..15.
    if (!auth->is_number_integer() || auth->get<int64_t>() < 0 || auth->get<int64_t>() >= kSectors) {
      error = "damaged card image: authenticated_sector is neither null nor a sector 0..15";
      return std::nullopt;
    }
    state.authenticated_sector = auth->get<int>();
  }
  // Cleared only here, so every return after the format check reports damage.
  if (damaged) *damaged = false;
  return MifareCard(state);
}

LoadedImage LoadCardImage(const std::string& path) {
  std::string text, error;
  // A missing file means no card and leaves the error empty; the other non-OK outcomes return here
  // without parsing.
  switch (ReadImageFile(path, kMaxImageBytes, text, error)) {
    case FileRead::kMissing: return {ImageStatus::kNoCard, std::nullopt, ""};
    case FileRead::kFailed: return {ImageStatus::kUnreadable, std::nullopt, error};
    case FileRead::kNotAFile:
      return {ImageStatus::kNotACardImage, std::nullopt, path + " is not a regular file, so not a card image"};
    case FileRead::kTooLarge:
      return {ImageStatus::kNotACardImage, std::nullopt,
              path + " is larger than any card image (" + std::to_string(kMaxImageBytes) + " bytes at most)"};
    case FileRead::kOk: break;
  }
  LoadedImage loaded;
  bool damaged = false;
  loaded.card = CardFromImageText(text, loaded.error, &damaged);
  // When there is no card, the damaged flag decides between kDamaged and kNotACardImage.
  loaded.status = loaded.card ? ImageStatus::kOk : damaged ? ImageStatus::kDamaged : ImageStatus::kNotACardImage;
  if (!loaded.card) loaded.error = path + ": " + loaded.error;
  return loaded;
}

std::string SaveCardImage(const std::string& path, const MifareCard& card) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  // create_directories succeeds when the folder already exists; a path with no parent uses the
  // current folder.
  fs::create_directories(folder, ec);
  if (ec) return "cannot create " + folder.string() + ": " + ec.message();
  return ReplaceImageFile(path, ImageText(card));
}

std::string RemoveCardImage(const std::string& path) { return RemoveImageFile(path); }

}  // namespace rivo::vcard
