/*
 * Turns raw text into HTML-safe text, percent-encoded URL values and query-string links; pages
 * build every attribute and link from these.
 */
#include "serve/html.h"

namespace rivo::serve {

// Reserving the input size gives a lower bound only, since each replaced character grows to
// between four and six bytes.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Iterating as unsigned char keeps bytes at or above 0x80 non-negative, so c >> 4 and c & 15
  // both index 0..15 of `hex`; a space (0x20) becomes "%20", and each byte of a multi-byte UTF-8
  // character is encoded on its own.
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Link(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out = path;
  char separator = '?';
  for (const auto& [name, value] : params) {
    // Skipped pairs leave the separator unchanged, so {{"line","A"},{"machine",""}} on "/machine"
    // gives "/machine?line=A".
    if (value.empty()) continue;
    out += separator + name + "=" + UrlEncode(value);
    separator = '&';
  }
  return out;
}

}  // namespace rivo::serve
