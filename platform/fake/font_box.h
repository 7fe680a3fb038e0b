// Box font for exact layout tests: every character is a solid cell w pixels
// wide per byte and h pixels high (a blank leaves its cell untouched). Every
// creation and every draw is recorded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"

namespace plat::fake {

struct RecordedDraw {
  FontDesc desc;
  int x = 0;
  int y = 0;
  std::string text;  // Shift_JIS, as drawn
  uint32_t colour = 0;
};

class BoxFonts : public FontService {
 public:
  std::unique_ptr<Font> Create(const FontDesc& desc) override;
  std::vector<FaceInfo> Families() override { return families; }

  // Cell size a description gives: h = |height| (16 for 0), w = width or h / 2.
  static int CellHeight(const FontDesc& desc);
  static int CellWidth(const FontDesc& desc);

  std::vector<RecordedDraw> draws;
  int created = 0;
  int alive = 0;  // fonts not yet deleted
  std::vector<FaceInfo> families;
};

}  // namespace plat::fake
