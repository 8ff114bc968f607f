#include "collect/redaction.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace rivo::collect {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded where they are well-formed; the rest kept as it is.
std::string Decoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The passwords a URI carries: between the user's ":" and the last "@", and in
// every password= parameter.
std::vector<std::string> Secrets(const std::string& uri) {
  std::vector<std::string> out;
  const std::size_t scheme = uri.find("://");
  const std::size_t at = uri.rfind('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
    const std::size_t colon = uri.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) {
      const std::string password = uri.substr(colon + 1, at - colon - 1);
      out.push_back(password);
      // The client ends the password at the first "@" and takes the rest for the
      // host, which its messages then quote: each part is a secret of its own.
      for (std::size_t from = 0, to; from < password.size(); from = to + 1) {
        to = password.find('@', from);
        if (to == std::string::npos) to = password.size();
        // (A part of one or two characters says little and would blot out every such
        // character of the message.)
        if (to - from >= 3 && to - from < password.size()) out.push_back(password.substr(from, to - from));
      }
    }
  }
  static const std::regex parameter(R"((?:^|[?&\s])password\s*=\s*([^&\s]*))", std::regex::icase);
  for (std::sregex_iterator it(uri.begin(), uri.end(), parameter), end; it != end; ++it) out.push_back((*it)[1]);
  const std::size_t raw = out.size();
  for (std::size_t i = 0; i < raw; ++i) out.push_back(Decoded(out[i]));
  return out;
}

void ReplaceAll(std::string& text, const std::string& what) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3)) {
    text.replace(at, what.size(), "***");
  }
}

}  // namespace

std::string Redacted(const std::string& text, const std::string& uri) {
  std::string out = text;
  std::vector<std::string> secrets = Secrets(uri);
  // The whole password before its parts.
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) ReplaceAll(out, secret);
  static const std::regex userinfo(R"(([A-Za-z][A-Za-z0-9+.-]*://[^\s:/@"']*:)[^\s"']*@)");
  out = std::regex_replace(out, userinfo, "$1***@");
  static const std::regex parameter(R"((password\s*=\s*)('[^']*'|"[^"]*"|[^\s&"']*))", std::regex::icase);
  out = std::regex_replace(out, parameter, "$1***");
  return out;
}

}  // namespace rivo::collect
