#include "control/logo.h"

#include <algorithm>
#include <cmath>

namespace rivo {

namespace {

// A drop of water over three waves on a blue ground: drawn once, on first use.
Picture Draw() {
  Picture p;
  p.width = 461;
  p.height = 291;
  p.rgb.resize(static_cast<size_t>(p.width * p.height * 3));
  const double cx = 230.0, cy = 120.0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      double shade = 0.55 + 0.45 * y / p.height;
      uint8_t r = static_cast<uint8_t>(20 * shade), g = static_cast<uint8_t>(90 * shade),
              b = static_cast<uint8_t>(170 * shade);
      // The drop: a circle with a pointed top.
      const double dx = x - cx, dy = y - cy;
      const bool in_circle = dx * dx + dy * dy < 60.0 * 60.0;
      const bool in_tip = dy < 0 && dy > -130 && std::fabs(dx) < 60.0 * (1.0 + dy / 130.0) * 0.95;
      if (in_circle || in_tip) {
        const double light = 1.0 - 0.4 * (dx + dy + 120) / 240.0;
        r = static_cast<uint8_t>(std::clamp(120 * light, 0.0, 255.0));
        g = static_cast<uint8_t>(std::clamp(200 * light, 0.0, 255.0));
        b = static_cast<uint8_t>(std::clamp(255 * light, 0.0, 255.0));
      }
      // Three waves under the drop.
      for (int k = 0; k < 3; ++k) {
        const double wy = 215 + 22 * k + 7 * std::sin(x / 18.0 + k);
        if (std::fabs(y - wy) < 3.0) r = g = b = 235;
      }
      const size_t i = static_cast<size_t>((y * p.width + x) * 3);
      p.rgb[i] = r;
      p.rgb[i + 1] = g;
      p.rgb[i + 2] = b;
    }
  }
  return p;
}

}  // namespace

const Picture& Logo() {
  static const Picture logo = Draw();
  return logo;
}

}  // namespace rivo
