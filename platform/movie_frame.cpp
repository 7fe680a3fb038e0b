/*
 * Puts movie frames and plain colour into a picture. Both entry points first cut the destination
 * down to the part inside the clip and the picture, then write straight into the picture's rows. A
 * frame of the destination's own size is copied row by row; another size goes through a table of
 * source columns and picks the nearest source row. Nothing is kept between calls.
 */
#include "platform/movie_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::movie {

namespace {

// Half-open rectangle in 64 bits, so offsets from a far-off dest and their products with the frame
// size do not overflow int.
struct Span {
  int64_t left, top, right, bottom;
};

// dest within clip within the picture; empty when they do not meet.
Span Visible(int width, int height, const PixelRect& clip, const PixelRect& dest) {
  Span s;
  s.left = std::max<int64_t>({0, clip.left, dest.left});
  s.top = std::max<int64_t>({0, clip.top, dest.top});
  s.right = std::min<int64_t>({width, clip.right, dest.right});
  s.bottom = std::min<int64_t>({height, clip.bottom, dest.bottom});
  return s;
}

}  // namespace

void DrawFrame(uint32_t* picture, int width, int height, const PixelRect& clip,
               const PixelRect& dest, const uint32_t* frame, int frame_width, int frame_height) {
  if (!picture || !frame || frame_width <= 0 || frame_height <= 0) return;
  const Span s = Visible(width, height, clip, dest);
  // Past this test dest has a positive width and height too, so the divisions by dw and dh never
  // meet zero.
  if (s.left >= s.right || s.top >= s.bottom) return;
  const int64_t dw = int64_t{dest.right} - dest.left;
  const int64_t dh = int64_t{dest.bottom} - dest.top;
  if (dw == frame_width && dh == frame_height) {
    for (int64_t y = s.top; y < s.bottom; ++y) {
      // Skips the cut-off part of the frame: with dest.left -10 and s.left 0, each row starts at
      // source pixel 10.
      const uint32_t* src = frame + (y - dest.top) * frame_width + (s.left - dest.left);
      std::memcpy(picture + y * width + s.left, src, size_t(s.right - s.left) * 4);
    }
    return;
  }
  // Source column of every picture column, worked out once per call.
  std::vector<int32_t> columns(size_t(s.right - s.left));
  for (int64_t x = s.left; x < s.right; ++x) {
    // Rounds down: 320 columns drawn 640 wide put picture column 101 on source column 50, and the
    // last, 639, on 319.
    columns[size_t(x - s.left)] = int32_t((x - dest.left) * frame_width / dw);
  }
  for (int64_t y = s.top; y < s.bottom; ++y) {
    const uint32_t* src = frame + ((y - dest.top) * frame_height / dh) * frame_width;
    uint32_t* out = picture + y * width + s.left;
    for (size_t i = 0; i < columns.size(); ++i) out[i] = src[columns[i]];
  }
}

void FillArea(uint32_t* picture, int width, int height, const PixelRect& clip,
              const PixelRect& dest, uint32_t colour) {
  if (!picture) return;
  const Span s = Visible(width, height, clip, dest);
  if (s.left >= s.right || s.top >= s.bottom) return;
  for (int64_t y = s.top; y < s.bottom; ++y) {
    std::fill(picture + y * width + s.left, picture + y * width + s.right, colour);
  }
}

}  // namespace plat::movie
