// Credentials never leave the program: every store URI and every message of the
// PostgreSQL client passes through here before it is shown, logged or stored.
#pragma once

#include <string>

namespace rivo::collect {

// `text` with every password taken out ("***"): the password of `uri` wherever it
// appears, raw or percent-decoded (a client message may quote it alone), the
// password part of any "scheme://user:password@" in the text (up to its last "@": an
// unencoded "@" in a password does not end it), and every "password=..." value.
std::string Redacted(const std::string& text, const std::string& uri = "");

}  // namespace rivo::collect
