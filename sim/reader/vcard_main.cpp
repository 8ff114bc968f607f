// rivo-vcard: places, removes and shows the card on the virtual reader.
//
//   rivo-vcard place --uid 1A2B3C4D [--key 5C3E91A7D24B|card]
//   rivo-vcard remove
//   rivo-vcard show
//
// The card image is RIVO_VCARD (or --image), else the user's data folder.
// `place` puts a fresh card on the reader, replacing any card there: every sector
// carries the factory transport key, except that --key sets key A of sector 15
// (the sector of the user data block) to the given key, or to the card's own
// derived key with --key card, as if the card had been keyed already.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "control/cards/card_block.h"
#include "control/cards/card_constants.h"
#include "control/cards/card_key.h"
#include "control/cards/card_money.h"
#include "control/protocol/hex_text.h"
#include "sim/reader/card_image.h"

namespace {

using rivo::vcard::Key;
using rivo::vcard::MifareCard;

// True only for exactly `digits` characters, all hexadecimal. IsHex("", 0) is true, which is why
// the --uid check also requires a non-empty text.
bool IsHex(const std::string& text, size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A key text laid into 6 bytes the way the control lays keys into its key buffer.
Key KeyFromText(std::string text) {
  rivo::protocol::HexToBytes(text);
  return rivo::protocol::CardKeyBuffer();
}

Key TransportKey() { return KeyFromText(rivo::cards::constants::kTransportKeyText); }

Key CardKeyOf(uint32_t uid) {
  rivo::cards::CardKey key{};
  rivo::cards::DeriveCardKey(rivo::cards::SerialText(uid), key);
  return key;
}

// `gap` goes between pairs, never before the first: {0xAB, 0x01} gives "AB 01" with " " and "AB01"
// with "".
std::string Hex(const uint8_t* bytes, size_t n, const char* gap) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i) text += gap;
    text += pair;
  }
  return text;
}

// The transport key is tested first, so a key equal to both reads as "transport".
std::string KeyState(const Key& key, uint32_t uid) {
  if (key == TransportKey()) return "transport";
  if (key == CardKeyOf(uid)) return "card key";
  return "other";
}

int Place(const std::string& path, const std::string& uid_text, const std::string& key_text) {
  // The text is already checked to be 1 to 8 hex digits, so it fits in 32 bits: "1A2B" gives
  // 0x00001A2B.
  const auto uid = static_cast<uint32_t>(std::stoul(uid_text, nullptr, 16));
  // Every sector starts with the transport key; only the user sector's key A is then replaced.
  MifareCard card = MifareCard::Fresh(uid, TransportKey());
  if (key_text == "card") {
    card.SetKeyA(rivo::cards::constants::kUserSector, CardKeyOf(uid));
  } else if (!key_text.empty()) {
    card.SetKeyA(rivo::cards::constants::kUserSector, KeyFromText(key_text));
  }
  // Overwrites any image at the path; the old card is never read first.
  if (const std::string error = rivo::vcard::SaveCardImage(path, card); !error.empty()) {
    std::cerr << "rivo-vcard: " << error << "\n";
    return 1;
  }
  std::cout << "placed card " << rivo::cards::SerialText(uid) << " at " << path << "\n";
  return 0;
}

// Also succeeds when there was no image, so the message is the same either way.
int Remove(const std::string& path) {
  if (const std::string error = rivo::vcard::RemoveCardImage(path); !error.empty()) {
    std::cerr << "rivo-vcard: " << error << "\n";
    return 1;
  }
  std::cout << "no card on the reader\n";
  return 0;
}

// The exit status is 1 both when there is no card and when the image cannot be used; it is 0 only
// when a card was shown.
int Show(const std::string& path) {
  const rivo::vcard::LoadedImage image = rivo::vcard::LoadCardImage(path);
  if (image.status == rivo::vcard::ImageStatus::kNoCard) {
    std::cout << "no card on the reader (" << path << ")\n";
    return 1;
  }
  // kUnreadable, kNotACardImage and kDamaged all end here, with an error text that names the path.
  if (image.status != rivo::vcard::ImageStatus::kOk) {
    std::cerr << "rivo-vcard: " << image.error << "\n";
    return 1;
  }
  const MifareCard& card = *image.card;
  const uint32_t uid = card.Uid();
  const int user_sector = rivo::cards::constants::kUserSector;
  std::cout << "image: " << path << "\n";
  std::cout << "uid: " << rivo::cards::SerialText(uid) << "\n";
  const Key user_key = card.KeyA(user_sector);
  std::cout << "sector " << user_sector << " key A: " << KeyState(user_key, uid) << " ("
            << Hex(user_key.data(), user_key.size(), "") << ")\n";
  // Gathers each sector whose key A is not the transport key, e.g. " 3:other 7:card key", printed
  // after "not transport in".
  std::string others;
  for (int sector = 0; sector < rivo::vcard::kSectors; ++sector) {
    if (sector == user_sector) continue;
    const std::string state = KeyState(card.KeyA(sector), uid);
    if (state != "transport") others += " " + std::to_string(sector) + ":" + state;
  }
  std::cout << "other sectors' key A: " << (others.empty() ? "transport" : "not transport in" + others) << "\n";
  const auto& block = card.RawBlock(rivo::cards::constants::kUserBlock);
  std::cout << "block " << rivo::cards::constants::kUserBlock << ": " << Hex(block.data(), block.size(), " ") << "\n";
  const auto fields = rivo::cards::DecodeUserBlock(block);
  // The fields count as a user card only when the check bytes decode and the user sector is keyed
  // with the card's derived key.
  if (fields && user_key == CardKeyOf(uid)) {
    std::cout << "user card: type " << fields->type << ", amount " << rivo::cards::FormatCardMoney(fields->amount)
              << ", number " << fields->number << "\n";
  } else if (fields) {
    std::cout << "user card: block checks out, but sector " << user_sector << " is not keyed with the card key\n";
  } else {
    std::cout << "user card: none (block " << rivo::cards::constants::kUserBlock << ": its check bytes do not match)\n";
  }
  // This is the session saved in the image; the tool itself never authenticates.
  const auto auth = card.AuthenticatedSector();
  std::cout << "authenticated sector: " << (auth ? std::to_string(*auth) : "none") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Places, removes and shows the card on the virtual card reader."};
  std::string image_path;
  app.add_option("--image", image_path, "card image file (default: RIVO_VCARD or the user's data folder)");
  // Exactly one of place, remove or show must be given.
  app.require_subcommand(1);

  auto* place = app.add_subcommand("place", "put a fresh card on the reader (replaces any card there)");
  std::string uid_text;
  std::string key_text;
  place->add_option("--uid", uid_text, "the card's serial number, up to 8 hexadecimal digits")
      ->required()
      ->check([](const std::string& text) {
        // The length is checked here, so IsHex only tests the characters.
        return !text.empty() && text.size() <= 8 && IsHex(text, text.size()) ? ""
                                                                             : "--uid takes 1 to 8 hexadecimal digits";
      });
  place
      ->add_option("--key", key_text,
                   "key A of sector 15: 12 hexadecimal digits, or \"card\" for the card's own key "
                   "(default: the transport key)")
      ->check([](const std::string& text) {
        // "card" must match exactly, in lower case; any other text must be exactly 12 hex digits.
        return text == "card" || IsHex(text, 12) ? "" : "--key takes 12 hexadecimal digits or \"card\"";
      });
  auto* remove = app.add_subcommand("remove", "take the card off the reader");
  auto* show = app.add_subcommand("show", "show the card on the reader");

  // Returns from main on a parse error or --help, before any path is chosen.
  CLI11_PARSE(app, argc, argv);
  // --image takes precedence over RIVO_VCARD and the data folder.
  const std::string path = image_path.empty() ? rivo::vcard::DefaultImagePath() : image_path;
  if (place->parsed()) return Place(path, uid_text, key_text);
  if (remove->parsed()) return Remove(path);
  if (show->parsed()) return Show(path);
  return 1;
}
