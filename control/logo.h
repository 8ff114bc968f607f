// The control's logo: the picture a host shows for the control, and whose size the
// control keeps as its own. Drawn by the library itself (no image file to ship).
#pragma once

#include <cstdint>
#include <vector>

#include "control/export.h"

namespace rivo {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

// The logo, 461 x 291 pixels.
RIVO_API const Picture& Logo();

}  // namespace rivo
