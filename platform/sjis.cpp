#include "platform/sjis.h"

namespace plat {

size_t CharLength(const char* p) {
  if (!p || *p == 0) return 0;
  if (IsLeadByte(*p) && p[1] != 0) return 2;
  return 1;
}

const char* NextChar(const char* p) { return p + CharLength(p); }

int CompareNoCase(const char* a, const char* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  auto fold = [](uint8_t c) -> int { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    uint8_t cx = *x, cy = *y;
    if (cx == 0 || cy == 0) return int(cx) - int(cy);
    bool lead_x = IsLeadByte(cx), lead_y = IsLeadByte(cy);
    if (lead_x || lead_y) {
      // Two-byte characters compare exactly, trail byte included.
      if (cx != cy) return int(cx) - int(cy);
      uint8_t tx = x[1], ty = y[1];
      if (tx != ty) return int(tx) - int(ty);
      if (tx == 0) return 0;
      x += 2;
      y += 2;
      continue;
    }
    int fx = fold(cx), fy = fold(cy);
    if (fx != fy) return fx - fy;
    ++x;
    ++y;
  }
}

}  // namespace plat
