#include "control/protocol/echo_filter.h"

namespace rivo::protocol {

void EchoFilter::Feed(const uint8_t* data, size_t count, Bytes& out) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = data[i];
    if (!settled_) {
      const Bytes& request = *request_;
      if (b == request[matched_]) {
        if (++matched_ == request.size()) settled_ = true;  // the whole copy came: dropped
        continue;
      }
      // Not a copy: what was held back belongs to the reply.
      out.insert(out.end(), request.begin(), request.begin() + static_cast<std::ptrdiff_t>(matched_));
      settled_ = true;
    }
    out.push_back(b);
  }
}

}  // namespace rivo::protocol
