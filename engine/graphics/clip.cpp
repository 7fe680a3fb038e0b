/*
 * Trims a blit against the destination, then the source, then the optional mask, moving all start
 * positions together so that matching pixels stay matched. Far edges are only pulled in, and the
 * size is derived from them at the end. ClipToSurface handles the simpler case of one rectangle
 * and one surface.
 */
#include "engine/graphics/clip.h"

#include <algorithm>
#include <cstdint>

EngineStatus ClipBlit(int dst_width, int dst_height, int dx_in, int dy_in, const Rect* source_rect,
                      int source_width, int source_height, const MaskPlace* mask, BlitArea* out) {
  *out = BlitArea{};
  int64_t dx = dx_in, dy = dy_in;
  int64_t left = 0, top = 0, right = source_width, bottom = source_height;
  if (source_rect) {
    left = source_rect->left;
    top = source_rect->top;
    right = source_rect->right;
    bottom = source_rect->bottom;
  }
  int64_t mx = mask ? mask->x : 0, my = mask ? mask->y : 0;

  // With dy = -3 and top = 0, the blit starts at source row 3 and destination row 0.
  if (dy < 0) {
    top -= dy;
    my -= dy;
    dy = 0;
  }
  if (dy + (bottom - top) > dst_height) bottom = top + dst_height - dy;
  if (dx < 0) {
    left -= dx;
    mx -= dx;
    dx = 0;
  }
  if (dx + (right - left) > dst_width) right = left + dst_width - dx;
  // Raising dy and top equally leaves dy + (bottom - top) unchanged, so the destination limit set
  // above still holds.
  if (top < 0) {
    dy -= top;
    my -= top;
    top = 0;
  }
  bottom = std::min<int64_t>(bottom, source_height);
  if (left < 0) {
    dx -= left;
    mx -= left;
    left = 0;
  }
  right = std::min<int64_t>(right, source_width);
  if (mask) {
    if (my < 0) {
      top -= my;
      dy -= my;
      my = 0;
    }
    if (my + (bottom - top) > mask->height) bottom = top + mask->height - my;
    if (mx < 0) {
      left -= mx;
      dx -= mx;
      mx = 0;
    }
    if (mx + (right - left) > mask->width) right = left + mask->width - mx;
  }

  const int64_t width = right - left, height = bottom - top;
  // One negative size alone counts as empty.
  if (width < 0 && height < 0) return kErrClipNegative;
  if (width <= 0 || height <= 0) return kOk;
  // Every coordinate now lies inside its surface, so it fits an int.
  out->empty = false;
  out->dx = int(dx);
  out->dy = int(dy);
  out->left = int(left);
  out->top = int(top);
  out->width = int(width);
  out->height = int(height);
  out->mask_x = mask ? int(mx) : 0;
  out->mask_y = mask ? int(my) : 0;
  return kOk;
}

Rect ClipToSurface(const Rect* rect, int width, int height) {
  if (!rect) return Rect{0, 0, width, height};
  return Rect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, width),
              std::min(rect->bottom, height)};
}
