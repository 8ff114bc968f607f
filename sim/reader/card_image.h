// The card on the virtual reader, kept in a file (the card image): a JSON object
// with the UID, the session's authenticated sector and the 64 blocks in hex.
//
//   {"format": "rivo-vcard 1", "uid": "0000ABCD", "authenticated_sector": null,
//    "blocks": ["0000ABCD...", ... 64 texts of 32 hex digits]}
//
// No image file means no card on the reader. Every save replaces the file
// atomically (a new file beside it, flushed to disk, renamed over the old one), so
// a crash leaves either the old card or the new one, never half of one.
#pragma once

#include <optional>
#include <string>

#include "sim/reader/mifare_card.h"

namespace rivo::vcard {

// RIVO_VCARD when set and not empty; else $XDG_DATA_HOME/rivo/vcard.json, else
// $HOME/.local/share/rivo/vcard.json.
std::string DefaultImagePath();

enum class ImageStatus { kOk, kNoCard, kUnreadable };

struct LoadedImage {
  ImageStatus status = ImageStatus::kNoCard;
  std::optional<MifareCard> card;
  std::string error;  // why an image is unreadable
};

LoadedImage LoadCardImage(const std::string& path);

// Writes the card over the image at `path` atomically, creating its folder when
// missing. "" on success, else the reason.
std::string SaveCardImage(const std::string& path, const MifareCard& card);

// Takes the card off the reader (deletes the image). "" on success or when there
// was no card, else the reason.
std::string RemoveCardImage(const std::string& path);

std::string ImageText(const MifareCard& card);
std::optional<MifareCard> CardFromImageText(const std::string& text, std::string& error);

}  // namespace rivo::vcard
