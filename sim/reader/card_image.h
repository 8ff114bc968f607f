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

enum class ImageStatus {
  kOk,
  kNoCard,         // no file at the path
  kUnreadable,     // the file cannot be opened or read (a system error)
  kNotACardImage,  // not a regular file, larger than any image, or not of the image format
  kDamaged,        // of the image format, but its uid, blocks or session are broken
};

struct LoadedImage {
  ImageStatus status = ImageStatus::kNoCard;
  std::optional<MifareCard> card;
  std::string error;  // what is wrong, naming the path
};

// A card image is a few kilobytes; nothing larger is read.
inline constexpr size_t kMaxImageBytes = 64 * 1024;

// Opens without blocking (a named pipe at the path is refused, not waited on) and
// reads at most kMaxImageBytes.
LoadedImage LoadCardImage(const std::string& path);

// Writes the card over the image at `path` atomically, creating its folder when
// missing. "" on success, else the reason.
std::string SaveCardImage(const std::string& path, const MifareCard& card);

// Takes the card off the reader (deletes the image). "" on success or when there
// was no card, else the reason.
std::string RemoveCardImage(const std::string& path);

std::string ImageText(const MifareCard& card);
// The card of an image's text; nullopt with the reason in `error`, and `damaged`
// (when given) telling a broken image of the format from a text of another kind.
std::optional<MifareCard> CardFromImageText(const std::string& text, std::string& error, bool* damaged = nullptr);

}  // namespace rivo::vcard
