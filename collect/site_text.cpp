#include "collect/site_text.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace rivo::collect {
namespace {

// Walks the text as TOML is laid out: strings and comments are passed over, brackets
// and braces outside them nest, and a key runs from the start of a line (or from an
// inline table's `{` or `,`) to its `=`, or through a table header's brackets.
class Scanner {
 public:
  Scanner(const std::string& text, const SiteTextLimits& limits) : text_(text), limits_(limits) {}

  std::optional<SiteTextProblem> Run() {
    bool line_start = true;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        NewLine();
        line_start = true;
        ++at_;
        continue;
      }
      if (line_start && c != ' ' && c != '\t' && c != '\r' && nest_.empty()) StartKey(c == '[');
      line_start = false;
      if (auto problem = Step(c)) return problem;
    }
    return std::nullopt;
  }

 private:
  std::optional<SiteTextProblem> Step(char c) {
    switch (c) {
      case '#': SkipTo("\n", false); return std::nullopt;
      case '"': return String('"');
      case '\'': return String('\'');
      case '[':
      case '{':
        if (nest_.size() >= static_cast<std::size_t>(limits_.depth)) {
          return Problem("arrays and tables nested more than " + std::to_string(limits_.depth) + " deep");
        }
        nest_.push_back(c);
        if (c == '{') {
          StartKey(false);
        } else if (!header_) {
          in_key_ = false;
        }
        break;
      case ']':
      case '}':
        if (!nest_.empty()) nest_.pop_back();
        if (nest_.empty()) header_ = in_key_ = false;
        break;
      case '=': in_key_ = false; break;
      case ',':
        if (!nest_.empty() && nest_.back() == '{') StartKey(false);
        break;
      case '.':
        if (in_key_ && ++key_parts_ > limits_.key_parts) {
          return Problem("a dotted key of more than " + std::to_string(limits_.key_parts) + " parts");
        }
        break;
      default: break;
    }
    ++at_;
    return std::nullopt;
  }

  void StartKey(bool header) {
    in_key_ = true;
    header_ = header;
    key_parts_ = 1;
  }

  // A string from its opening quote: basic ("...", with escapes) or literal ('...'),
  // each also as a multi-line string of three quotes.
  std::optional<SiteTextProblem> String(char quote) {
    const std::string three(3, quote);
    if (text_.compare(at_, 3, three) == 0) {
      at_ += 3;
      SkipTo(three, quote == '"');
      // Up to two quotes may end the string's own text just before its closing three.
      for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) ++at_;
    } else {
      ++at_;
      SkipTo(std::string(1, quote), quote == '"');
    }
    return std::nullopt;
  }

  // Moves past the next `end` (a comment's end is left for the main loop), counting
  // lines on the way; a backslash escapes the next character when `escapes`.
  void SkipTo(const std::string& end, bool escapes) {
    while (at_ < text_.size()) {
      if (text_.compare(at_, end.size(), end) == 0) {
        if (end != "\n") at_ += end.size();
        return;
      }
      if (escapes && text_[at_] == '\\') ++at_;
      if (at_ < text_.size() && text_[at_] == '\n') NewLine();
      ++at_;
    }
  }

  void NewLine() { ++line_; }

  SiteTextProblem Problem(const std::string& what) const { return {line_, what}; }

  const std::string& text_;
  const SiteTextLimits& limits_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::vector<char> nest_;  // the open `[` and `{`, innermost last
  bool in_key_ = false, header_ = false;
  int key_parts_ = 0;
};

}  // namespace

std::optional<SiteTextProblem> CheckSiteText(const std::string& text, const SiteTextLimits& limits) {
  if (text.size() > limits.bytes) return SiteTextProblem{1, "larger than " + std::to_string(limits.bytes) + " bytes"};
  return Scanner(text, limits).Run();
}

std::optional<std::string> ReadSiteText(const std::string& path, std::string& error, const SiteTextLimits& limits) {
  // Only the kind of file is looked at before it is opened: opening a FIFO would wait
  // for a writer, and a directory or a device is no site file.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    error = "cannot be read: " + (ec ? ec.message() : std::string("no such file"));
    return std::nullopt;
  }
  if (status.type() == std::filesystem::file_type::directory) {
    error = "is a directory, not a site file";
    return std::nullopt;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    error = "is not a regular file (a FIFO, a socket or a device), not a site file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  // One byte more than allowed tells a file that is too large from one that fits.
  std::string text(limits.bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    error = "cannot be read";
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > limits.bytes) {
    error = "is larger than " + std::to_string(limits.bytes) + " bytes: too large for a site file";
    return std::nullopt;
  }
  return text;
}

}  // namespace rivo::collect
