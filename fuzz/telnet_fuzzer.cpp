// The Telnet side of a device server connection (RFC 2217): any bytes a server
// might send, fed in pieces whose sizes the input also decides (the first byte
// seeds them).
//
// Checks: nothing taken as line bytes or sent as answers outgrows what came in (a
// server cannot make the client talk without end), and once broken the session
// takes no more line bytes. Then the same input as line bytes: escaped as the
// client sends them and read back, it comes out exactly, with nothing to answer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/serial/telnet_session.h"

using rivo::serial::telnet::Bytes;
using rivo::serial::telnet::Session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  const size_t piece = 1 + data[0] % 29;

  Session hostile;
  hostile.Greeting();
  Bytes line, reply;
  bool broken = false;
  for (size_t at = 0; at < length; at += piece) {
    const size_t n = std::min(piece, length - at);
    const size_t before = line.size();
    hostile.Feed(stream + at, n, line, reply);
    if (broken && line.size() != before) std::abort();
    broken = hostile.Broken();
  }
  if (line.size() > length || reply.size() > length) std::abort();
  if (hostile.Broken() && hostile.Fault().empty()) std::abort();

  Session plain;
  plain.Greeting();
  Bytes escaped;
  rivo::serial::telnet::AppendEscaped(escaped, stream, length);
  Bytes back, answers;
  for (size_t at = 0; at < escaped.size(); at += piece) {
    plain.Feed(escaped.data() + at, std::min(piece, escaped.size() - at), back, answers);
  }
  if (plain.Broken() || !answers.empty()) std::abort();
  if (back != Bytes(stream, stream + length)) std::abort();
  return 0;
}
