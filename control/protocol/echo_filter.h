// Drops a leading exact copy of the request from what the line brings back: a
// two-wire RS-485 adapter hears its own request before the machine's reply.
//
// Bytes that match the request so far are held back; once the whole request has
// come they are dropped, and at the first byte that differs they are let through
// with it, since they were the reply's after all. Only the start of an exchange
// is looked at: later copies, and replies that merely begin like the request
// (every reply shares its header), are reply bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/variant.h"

namespace rivo::protocol {

class EchoFilter {
 public:
  // `request` must outlive the filter; nullptr lets every byte through.
  explicit EchoFilter(const Bytes* request) : request_(request), settled_(request == nullptr || request->empty()) {}

  // Appends to `out` the bytes of `data` that are not part of the leading copy.
  void Feed(const uint8_t* data, size_t count, Bytes& out);

  // True once it is known what the start of the line was: a whole copy (dropped),
  // something else (let through), or suppression is off. Until then some bytes may
  // be held back, and no reply can be taken as complete.
  bool Settled() const { return settled_; }

 private:
  const Bytes* request_;
  size_t matched_ = 0;
  bool settled_;
};

}  // namespace rivo::protocol
