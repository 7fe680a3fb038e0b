// The clipping shared by every raster operation.
#pragma once
#include "engine/core/status.h"
#include "engine/graphics/rect.h"

// Result of the two-surface clip: source pixel (left + i, top + j) meets
// destination pixel (dx + i, dy + j) and mask pixel (mask_x + i, mask_y + j)
// for i < width, j < height. When empty nothing is drawn and the other
// fields mean nothing.
struct BlitArea {
  bool empty = true;
  int dx = 0;
  int dy = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int mask_x = 0;
  int mask_y = 0;
};

struct MaskPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Clips a blit of source_rect (null: the whole source) to the destination at
// (dx, dy), to the source and, when mask is given, to the mask.
// kErrClipNegative when the clipped width and height are both negative;
// otherwise kOk (area possibly empty). Computed in 64 bits, so no argument can overflow.
EngineStatus ClipBlit(int dst_width, int dst_height, int dx, int dy, const Rect* source_rect,
                      int source_width, int source_height, const MaskPlace* mask, BlitArea* out);

// One-surface rule: null is the whole surface, else each side is clamped to
// it. The result may be empty or reversed.
Rect ClipToSurface(const Rect* rect, int width, int height);
